/*
 * Checks the conversion between KNX telegrams and their bytes in both directions, and the address
 * and trace texts that go with it. The builders make a Telegram, Encode turns it into bytes and
 * Decode reads them back; valid pairs are compared field by field, bad input must give a stated
 * DecodeError, and a sweep over the first two bytes checks that what is accepted encodes back
 * unchanged. Encode reports a refused telegram by a length of 0, which EncodeOf turns into an
 * empty vector.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/knx/Telegram.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes EncodeOf(const knx::Telegram& t) {
  uint8_t out[knx::kMaxTpduBytes];
  const std::size_t n = knx::Encode(t, out, sizeof out);
  return Bytes(out, out + n);
}

const uint8_t kWindow[8] = {0, 255, 0xFF, 0xFE, 170, 11, 153, 0};

struct EncodeCase {
  const char* name;
  knx::Telegram telegram;
  Bytes bytes;
};

// The sequence number sits in bits 2 to 5 of the first byte: T_Ack 15 is 0xC2 + (15 << 2) = 0xFE,
// and T_Nak 5 is 0xC3 + (5 << 2) = 0xD7. In memory services the low bits of the second byte hold
// the count, so 0x88 writes eight bytes and 0x48 answers with eight. A response with count 0 and
// no data is valid; it is how a read is refused.
TEST(Telegram, EncodesEveryTelegramTheConnectionUsesAndDecodesItBack) {
  const EncodeCase cases[] = {
      {"connect", knx::MakeConnect(), {0x80}},
      {"disconnect", knx::MakeDisconnect(), {0x81}},
      {"ack 0", knx::MakeAck(0), {0xC2}},
      {"ack 15", knx::MakeAck(15), {0xFE}},
      {"nak 5", knx::MakeNak(5), {0xD7}},
      {"memory read seq 0", knx::MakeMemoryRead(0, 0xF123, 8), {0x42, 0x08, 0xF1, 0x23}},
      {"memory read seq 15", knx::MakeMemoryRead(15, 0x0060, 1), {0x7E, 0x01, 0x00, 0x60}},
      {"memory write of the window",
       knx::MakeMemoryWrite(3, 0xF123, kWindow, 8),
       {0x4E, 0x88, 0xF1, 0x23, 0, 255, 0xFF, 0xFE, 170, 11, 153, 0}},
      {"programming-mode byte on",
       knx::MakeMemoryWrite(1, 0x0060, Bytes{0x9F}.data(), 1),
       {0x46, 0x81, 0x00, 0x60, 0x9F}},
      {"memory response",
       knx::MakeMemoryResponse(2, 0xF123, kWindow, 8),
       {0x4A, 0x48, 0xF1, 0x23, 0, 255, 0xFF, 0xFE, 170, 11, 153, 0}},
      {"refused read", knx::MakeMemoryResponse(4, 0x1000, nullptr, 0), {0x52, 0x40, 0x10, 0x00}},
      {"descriptor read", knx::MakeDeviceDescriptorRead(0, 0), {0x43, 0x00}},
      {"descriptor response",
       knx::MakeDeviceDescriptorResponse(0, 0, 0x0705),
       {0x43, 0x40, 0x07, 0x05}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EncodeOf(c.telegram), c.bytes);
    knx::Telegram back;
    // Stops at a failed decode, because the fields of back mean nothing then.
    ASSERT_EQ(knx::Decode(c.bytes.data(), c.bytes.size(), &back), knx::DecodeError::None);
    EXPECT_EQ(back.transport, c.telegram.transport);
    EXPECT_EQ(back.sequence, c.telegram.sequence);
    EXPECT_EQ(back.service, c.telegram.service);
    EXPECT_EQ(back.count, c.telegram.count);
    EXPECT_EQ(back.address, c.telegram.address);
    EXPECT_EQ(Bytes(back.data, back.data + back.dataLength),
              Bytes(c.telegram.data, c.telegram.data + c.telegram.dataLength));
  }
}

struct DecodeCase {
  const char* name;
  Bytes bytes;
  knx::DecodeError error;
};

// Truncated means the bytes end before what the service or the count calls for: 0x88 promises
// eight bytes and three follow. Malformed covers bytes left over and values that cannot be, such
// as 0x81 with two bytes or a count of 13. A count of 0 is refused for reads and writes, though a
// response may have it.
TEST(Telegram, RefusesTruncatedMalformedAndUnknownTelegrams) {
  const DecodeCase cases[] = {
      {"nothing", {}, knx::DecodeError::Truncated},
      {"data without its service", {0x42}, knx::DecodeError::Truncated},
      {"memory read without address", {0x42, 0x08, 0xF1}, knx::DecodeError::Truncated},
      {"write shorter than its count",
       {0x42, 0x88, 0xF1, 0x23, 1, 2, 3},
       knx::DecodeError::Truncated},
      {"response shorter than its count", {0x42, 0x48, 0xF1, 0x23}, knx::DecodeError::Truncated},
      {"write longer than its count", {0x42, 0x81, 0xF1, 0x23, 1, 2}, knx::DecodeError::Malformed},
      {"write of nothing", {0x42, 0x80, 0xF1, 0x23}, knx::DecodeError::Malformed},
      {"read of nothing", {0x42, 0x00, 0xF1, 0x23}, knx::DecodeError::Malformed},
      {"read with bytes after it", {0x42, 0x08, 0xF1, 0x23, 0}, knx::DecodeError::Malformed},
      {"count beyond a standard frame",
       Bytes{0x42, 0x8D, 0xF1, 0x23, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13},
       knx::DecodeError::Malformed},
      {"connect with a byte after it", {0x80, 0x00}, knx::DecodeError::Malformed},
      {"ack with a byte after it", {0xC2, 0x00}, knx::DecodeError::Malformed},
      {"unnumbered control other than connect", {0x82}, knx::DecodeError::Malformed},
      {"numbered control of no kind", {0xC0}, knx::DecodeError::Malformed},
      {"tagged group data", {0x04, 0x80}, knx::DecodeError::Malformed},
      {"group value write", {0x00, 0x80, 0x01}, knx::DecodeError::UnknownService},
      {"restart", {0x43, 0x80}, knx::DecodeError::UnknownService},
      {"descriptor read with bytes", {0x43, 0x00, 0x01}, knx::DecodeError::Malformed},
  };
  for (const auto& c : cases) {
    knx::Telegram t;
    EXPECT_EQ(knx::Decode(c.bytes.data(), c.bytes.size(), &t), c.error)
        << c.name << " read as " << knx::Describe(t);
  }
  knx::Telegram t;
  // A null pointer must be caught even when the length claims four bytes.
  EXPECT_EQ(knx::Decode(nullptr, 4, &t), knx::DecodeError::Truncated);
}

TEST(Telegram, DecodesEveryPrefixOfAValidTelegramWithoutReadingPastIt) {
  // The write is 12 bytes long: control, service, two of address and eight of data. Its count
  // stays 8 in the prefixes that reach it, so none of the lengths 0 to 11 can pass as a shorter
  // valid telegram.
  const Bytes full = EncodeOf(knx::MakeMemoryWrite(7, 0xF123, kWindow, 8));
  for (std::size_t n = 0; n < full.size(); ++n) {
    // Exactly n bytes on the heap: a read past them is caught by the sanitizers.
    std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<long>(n));
    knx::Telegram t;
    EXPECT_NE(knx::Decode(prefix.data(), prefix.size(), &t), knx::DecodeError::None) << n;
  }
}

TEST(Telegram, EveryTelegramItAcceptsEncodesBackToTheSameBytes) {
  // Every control field and service byte, with tails of every length a frame can have: what
  // decodes must be exactly what the encoder writes for it, and nothing crashes.
  std::size_t accepted = 0;
  for (int first = 0; first < 256; ++first) {
    for (int second = 0; second < 256; ++second) {
      // Goes one byte past the largest telegram, so that the upper limit is tested too.
      for (std::size_t n = 1; n <= knx::kMaxTpduBytes + 1; ++n) {
        std::vector<uint8_t> bytes(n, 0x5A);
        bytes[0] = static_cast<uint8_t>(first);
        if (n > 1) bytes[1] = static_cast<uint8_t>(second);
        knx::Telegram t;
        if (knx::Decode(bytes.data(), bytes.size(), &t) != knx::DecodeError::None) continue;
        ++accepted;
        ASSERT_EQ(EncodeOf(t), bytes) << knx::Describe(t);
      }
      if (first >= 0x80) break;  // control telegrams have no second byte
    }
  }
  // Keeps the sweep from passing because nothing was accepted. Connect, disconnect and sixteen
  // each of T_Ack and T_Nak make 34, so more than 100 needs data telegrams as well.
  EXPECT_GT(accepted, 100u);
}

TEST(Telegram, RefusesToEncodeWhatNoTelegramCarries) {
  uint8_t thirteen[13] = {};
  // Encode has to refuse what these builder calls describe: 16 does not fit the four sequence
  // bits, 13 bytes exceed a standard frame, a count of 7 disagrees with eight data bytes, and a
  // read must ask for something.
  knx::Telegram badSequence = knx::MakeAck(16);
  knx::Telegram tooLong = knx::MakeMemoryWrite(0, 0xF123, thirteen, 13);
  knx::Telegram countMismatch = knx::MakeMemoryWrite(0, 0xF123, kWindow, 8);
  countMismatch.count = 7;
  knx::Telegram emptyRead = knx::MakeMemoryRead(0, 0xF123, 0);
  for (const knx::Telegram* t : {&badSequence, &tooLong, &countMismatch, &emptyRead})
    EXPECT_TRUE(EncodeOf(*t).empty()) << knx::Describe(*t);
  // A memory read takes four bytes; a buffer one too small must give 0 and not a partial telegram.
  uint8_t small[3];
  EXPECT_EQ(knx::Encode(knx::MakeMemoryRead(0, 0xF123, 8), small, sizeof small), 0u);
}

TEST(IndividualAddress, ParsesAndFormatsTheThreeParts) {
  // The parts take 4, 4 and 8 bits, so 15.15.255 is 0xFFFF and 16.1.1 does not fit. The expected
  // value is an int so that -1, for refused text, cannot collide with an address.
  const std::pair<const char*, int> cases[] = {
      {"1.1.1", 0x1101}, {"15.15.255", 0xFFFF}, {"0.0.1", 0x0001}, {"1.2.3", 0x1203},
      {"16.1.1", -1},    {"1.16.1", -1},        {"1.1.256", -1},   {"1.1", -1},
      {"1.1.1.", -1},    {"a.b.c", -1},         {"", -1},          {"1..1", -1},
      {"0001.1.1", -1}};
  for (const auto& [text, bus] : cases) {
    knx::IndividualAddress a = 0;
    EXPECT_EQ(knx::ParseIndividualAddress(text, &a), bus >= 0) << text;
    if (bus >= 0) {
      EXPECT_EQ(a, bus) << text;
      EXPECT_EQ(knx::FormatIndividualAddress(a), text);
    }
  }
}

// The exact wording matters beyond the trace: the transport and knxd tests find telegrams by these
// descriptions.
TEST(Telegram, DescribesATelegramForTheTrace) {
  EXPECT_EQ(knx::Describe(knx::MakeMemoryWrite(3, 0xF123, kWindow, 8)),
            "T_Data_Connected seq 3 A_Memory_Write count 8 address 0xF123 data 00 FF FF FE AA 0B "
            "99 00");
  EXPECT_EQ(knx::Describe(knx::MakeAck(3)), "T_Ack seq 3");
  EXPECT_EQ(knx::Describe(knx::MakeConnect()), "T_Connect");
}

}  // namespace
