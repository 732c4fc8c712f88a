#include "tool/commissioning/SearchStep.h"

namespace tool::commissioning {

namespace {

using gateway::kForward;
using gateway::kForwardConfig;

constexpr std::string_view kSearching = "Searching...";
constexpr uint8_t kAllOnes = 0xFF;

bool Answered(FrameLink& link, uint8_t c, uint8_t d1, uint8_t d2) {
  return DeviceAnswered(link.send(c, d1, d2, false));
}

bool Compare(FrameLink& link) {
  return Answered(link, kForward, dali::kCompare, 0x00);
}

// One byte of the descent: each bit, most significant first, stays set exactly when no gear has
// a random address at or below the trial value, so the byte ends one below the lowest one.
uint8_t DescendByte(FrameLink& link, uint8_t searchCommand) {
  uint8_t v = 0;
  for (int b = 0x80; b != 0 && !link.cancelRequested(); b >>= 1) {
    link.send(kForward, searchCommand, static_cast<uint8_t>(v | b), false);
    if (!Compare(link)) v = static_cast<uint8_t>(v | b);
  }
  return v;
}

}  // namespace

StepEnd SearchStep(FrameLink& link, uint8_t nextAddress, SearchAddress* descentEnd) {
  link.log(kSearching);
  link.send(kForward, dali::kSearchAddrL, kAllOnes, false);
  link.send(kForward, dali::kSearchAddrM, kAllOnes, false);
  link.send(kForward, dali::kSearchAddrH, kAllOnes, false);
  if (!Compare(link)) return StepEnd::NoneLeft;

  // The lower bytes stay 0 while the higher ones are found.
  link.send(kForward, dali::kSearchAddrL, 0x00, false);
  link.send(kForward, dali::kSearchAddrM, 0x00, false);
  SearchAddress a;
  a.H = DescendByte(link, dali::kSearchAddrH);
  link.send(kForward, dali::kSearchAddrH, a.H, false);
  a.M = DescendByte(link, dali::kSearchAddrM);
  link.send(kForward, dali::kSearchAddrM, a.M, false);
  a.L = DescendByte(link, dali::kSearchAddrL);
  if (descentEnd) *descentEnd = a;

  // The successor of H:M:L is the lowest random address; only the bytes the +1 changed are sent.
  const uint32_t s = (a.value() + 1) & 0xFFFFFF;
  link.send(kForward, dali::kSearchAddrL, static_cast<uint8_t>(s), false);
  if (a.L == 0xFF) {
    link.send(kForward, dali::kSearchAddrM, static_cast<uint8_t>(s >> 8), false);
    link.send(kForward, dali::kSearchAddrH, static_cast<uint8_t>(s >> 16), false);
  }

  link.send(kForward, dali::kProgramShortAddress, ProgramData(nextAddress), false);
  // The value of the answer is not compared: any answer shows that the isolated gear is there.
  if (!Answered(link, kForward, dali::kQueryShortAddress, 0x00)) {
    Randomise(link);
    return StepEnd::NoAddress;
  }
  link.send(kForward, dali::kWithdraw, 0x00, false);
  return StepEnd::Withdrawn;
}

void ResetLine(FrameLink& link) {
  link.send(kForward, dali::kTerminate, 0x00, false);
  link.send(kForwardConfig, dali::kInitialise, dali::kInitialiseAll, false);
  link.send(kForward, dali::kDataTransferRegister, dali::kDtrMask, false);
  // With DTR 0xFF every gear deletes its short address.
  link.send(kForwardConfig, dali::kBroadcast, dali::kStoreDtrAsShortAddress, false);
  for (uint8_t g = 0; g < 16; ++g)
    link.send(kForwardConfig, dali::kBroadcast, dali::RemoveFromGroup(g), false);
  Randomise(link);
}

void PrepareExtension(FrameLink& link) {
  link.send(kForwardConfig, dali::kTerminate, 0x00, false);
  link.send(kForward, dali::kTerminate, 0x00, false);
  InitialiseUnaddressed(link);
}

void InitialiseUnaddressed(FrameLink& link) {
  link.send(kForwardConfig, dali::kInitialise, dali::kInitialiseUnaddressed, false);
}

void Randomise(FrameLink& link) {
  link.send(kForwardConfig, dali::kRandomise, 0x00, false);
}

void TerminateSearch(FrameLink& link) {
  link.send(kForwardConfig, dali::kTerminate, 0x00, false);
}

}  // namespace tool::commissioning
