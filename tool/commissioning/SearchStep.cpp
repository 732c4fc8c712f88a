#include "tool/commissioning/SearchStep.h"

namespace tool::commissioning {

namespace {

constexpr std::string_view kSearching = "Searching...";
constexpr uint8_t kAllOnes = 0xFF;

void Send(FrameLink& link, const dali::Request& request) {
  link.send(request, false);
}

bool Answered(FrameLink& link, const dali::Request& request) {
  const GatewayFrame f = link.send(request, false);
  return request.Affirmed(f.D1, f.D2);
}

bool Compare(FrameLink& link) {
  return Answered(link, cmd::Compare());
}

// One byte of the descent: each bit, most significant first, stays set exactly when no gear has
// a random address at or below the trial value, so the byte ends one below the lowest one.
uint8_t DescendByte(FrameLink& link, const dali::SpecialDataCommand& searchAddr) {
  uint8_t v = 0;
  for (int b = 0x80; b != 0 && !link.cancelRequested(); b >>= 1) {
    Send(link, searchAddr(static_cast<uint8_t>(v | b)));
    if (!Compare(link)) v = static_cast<uint8_t>(v | b);
  }
  return v;
}

}  // namespace

StepEnd SearchStep(FrameLink& link, uint8_t nextAddress, SearchAddress* descentEnd) {
  link.log(kSearching);
  Send(link, cmd::SearchAddrL(kAllOnes));
  Send(link, cmd::SearchAddrM(kAllOnes));
  Send(link, cmd::SearchAddrH(kAllOnes));
  if (!Compare(link)) return StepEnd::NoneLeft;

  // The lower bytes stay 0 while the higher ones are found.
  Send(link, cmd::SearchAddrL(0x00));
  Send(link, cmd::SearchAddrM(0x00));
  SearchAddress a;
  a.H = DescendByte(link, cmd::SearchAddrH);
  Send(link, cmd::SearchAddrH(a.H));
  a.M = DescendByte(link, cmd::SearchAddrM);
  Send(link, cmd::SearchAddrM(a.M));
  a.L = DescendByte(link, cmd::SearchAddrL);
  if (descentEnd) *descentEnd = a;

  // The successor of H:M:L is the lowest random address; only the bytes the +1 changed are sent.
  const uint32_t s = (a.value() + 1) & 0xFFFFFF;
  Send(link, cmd::SearchAddrL(static_cast<uint8_t>(s)));
  if (a.L == 0xFF) {
    Send(link, cmd::SearchAddrM(static_cast<uint8_t>(s >> 8)));
    Send(link, cmd::SearchAddrH(static_cast<uint8_t>(s >> 16)));
  }

  Send(link, cmd::ProgramShortAddress(ProgramData(nextAddress)));
  // The value of the answer is not compared: any answer shows that the isolated gear is there.
  if (!Answered(link, cmd::QueryShortAddress())) {
    Randomise(link);
    return StepEnd::NoAddress;
  }
  Send(link, cmd::Withdraw());
  return StepEnd::Withdrawn;
}

void ResetLine(FrameLink& link) {
  Send(link, cmd::Terminate());
  Send(link, cmd::Initialise(dali::kInitialiseAll));
  Send(link, cmd::Dtr(dali::kDtrMask));
  // With DTR 0xFF every gear deletes its short address.
  Send(link, cmd::BroadcastStoreDtrAsShortAddress());
  for (uint8_t g = 0; g < 16; ++g) Send(link, cmd::BroadcastRemoveFromGroup(g));
  Randomise(link);
}

void PrepareExtension(FrameLink& link) {
  Send(link, cmd::TerminateTwice());
  Send(link, cmd::Terminate());
  InitialiseUnaddressed(link);
}

void InitialiseUnaddressed(FrameLink& link) {
  Send(link, cmd::Initialise(dali::kInitialiseUnaddressed));
}

void Randomise(FrameLink& link) {
  Send(link, cmd::Randomise());
}

void TerminateSearch(FrameLink& link) {
  Send(link, cmd::TerminateTwice());
}

}  // namespace tool::commissioning
