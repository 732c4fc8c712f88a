#include "tool/commissioning/SearchStep.h"

namespace tool::commissioning {

namespace {

constexpr std::string_view kSearching = "Searching...";
constexpr uint8_t kAllOnes = 0xFF;

Task<void> Send(FrameLink& link, dali::Request request) {
  (void)co_await link.send(request, false);
}

Task<bool> Answered(FrameLink& link, dali::Request request) {
  const GatewayFrame f = co_await link.send(request, false);
  co_return request.Affirmed(f.D1, f.D2);
}

Task<bool> Compare(FrameLink& link) {
  return Answered(link, cmd::Compare());
}

// One byte of the descent: each bit, most significant first, stays set exactly when no gear has
// a random address at or below the trial value, so the byte ends one below the lowest one.
Task<uint8_t> DescendByte(FrameLink& link, const dali::SpecialDataCommand& searchAddr) {
  uint8_t v = 0;
  for (int b = 0x80; b != 0 && !link.cancelRequested(); b >>= 1) {
    co_await Send(link, searchAddr(static_cast<uint8_t>(v | b)));
    const bool below = co_await Compare(link);
    if (!below) v = static_cast<uint8_t>(v | b);
  }
  co_return v;
}

}  // namespace

Task<StepEnd> SearchStep(FrameLink& link, uint8_t nextAddress, SearchAddress* descentEnd) {
  const std::optional<SearchAddress> isolated = co_await IsolateLowest(link, descentEnd);
  if (!isolated) co_return StepEnd::NoneLeft;
  co_return co_await ProgramIsolated(link, ProgramData(nextAddress));
}

Task<std::optional<SearchAddress>> IsolateLowest(FrameLink& link, SearchAddress* descentEnd) {
  link.log(kSearching);
  co_await Send(link, cmd::SearchAddrL(kAllOnes));
  co_await Send(link, cmd::SearchAddrM(kAllOnes));
  co_await Send(link, cmd::SearchAddrH(kAllOnes));
  const bool any = co_await Compare(link);
  if (!any) co_return std::nullopt;

  // The lower bytes stay 0 while the higher ones are found.
  co_await Send(link, cmd::SearchAddrL(0x00));
  co_await Send(link, cmd::SearchAddrM(0x00));
  SearchAddress a;
  a.H = co_await DescendByte(link, cmd::SearchAddrH);
  co_await Send(link, cmd::SearchAddrH(a.H));
  a.M = co_await DescendByte(link, cmd::SearchAddrM);
  co_await Send(link, cmd::SearchAddrM(a.M));
  a.L = co_await DescendByte(link, cmd::SearchAddrL);
  if (descentEnd) *descentEnd = a;

  // The successor of H:M:L is the lowest random address; only the bytes the +1 changed are sent.
  const uint32_t s = (a.value() + 1) & 0xFFFFFF;
  co_await Send(link, cmd::SearchAddrL(static_cast<uint8_t>(s)));
  if (a.L == 0xFF) {
    co_await Send(link, cmd::SearchAddrM(static_cast<uint8_t>(s >> 8)));
    co_await Send(link, cmd::SearchAddrH(static_cast<uint8_t>(s >> 16)));
  }
  co_return SearchAddress::of(s);
}

Task<StepEnd> ProgramIsolated(FrameLink& link, uint8_t data) {
  co_await Send(link, cmd::ProgramShortAddress(data));
  co_return co_await WithdrawIsolated(link);
}

Task<StepEnd> WithdrawIsolated(FrameLink& link) {
  // The value of the answer is not compared: any answer shows that the isolated gear is there.
  const bool there = co_await Answered(link, cmd::QueryShortAddress());
  if (!there) {
    co_await Randomise(link);
    co_return StepEnd::NoAddress;
  }
  co_await Send(link, cmd::Withdraw());
  co_return StepEnd::Withdrawn;
}

Task<void> SelectRandom(FrameLink& link, SearchAddress random) {
  co_await Send(link, cmd::SearchAddrH(random.H));
  co_await Send(link, cmd::SearchAddrM(random.M));
  co_await Send(link, cmd::SearchAddrL(random.L));
}

Task<void> InitialiseAddress(FrameLink& link, uint8_t a) {
  co_await Send(link, cmd::Terminate());
  co_await Send(link, cmd::Initialise(dali::ShortAddressData(a)));
}

Task<void> ResetLine(FrameLink& link) {
  co_await Send(link, cmd::Terminate());
  co_await Send(link, cmd::Initialise(dali::kInitialiseAll));
  co_await Send(link, cmd::Dtr(dali::kDtrMask));
  // With DTR 0xFF every gear deletes its short address.
  co_await Send(link, cmd::BroadcastStoreDtrAsShortAddress());
  for (uint8_t g = 0; g < 16; ++g) co_await Send(link, cmd::BroadcastRemoveFromGroup(g));
  co_await Randomise(link);
}

Task<void> PrepareExtension(FrameLink& link) {
  co_await Send(link, cmd::TerminateTwice());
  co_await Send(link, cmd::Terminate());
  co_await InitialiseUnaddressed(link);
}

Task<void> InitialiseUnaddressed(FrameLink& link) {
  return Send(link, cmd::Initialise(dali::kInitialiseUnaddressed));
}

Task<void> Randomise(FrameLink& link) {
  return Send(link, cmd::Randomise());
}

Task<void> TerminateSearch(FrameLink& link) {
  return Send(link, cmd::TerminateTwice());
}

}  // namespace tool::commissioning
