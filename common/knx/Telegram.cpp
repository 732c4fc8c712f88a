/*
 * Translates between the raw bytes of KNX transport data units and the Telegram struct, and
 * converts individual addresses to and from text. The Make functions fill a Telegram without
 * reporting errors; Encode checks it and answers 0 for one it cannot write. Decode goes the other
 * way, settling the transport kind first, then the service, then the length. Both directions take
 * the layout of a service from its row in kServices, so a new service starts there. Nothing here
 * keeps state between calls; sequence numbers belong to the caller.
 */
#include "common/knx/Telegram.h"

#include <cstdio>
#include <cstring>

namespace knx {

namespace {

// First byte of the transport data unit.
constexpr uint8_t kTpciKindMask = 0xC0;
// Bit 7 separates control from data and bit 6 numbered from unnumbered; numbered kinds carry the
// sequence in bits 2 to 5.
constexpr uint8_t kTpciDataUnnumbered = 0x00;
constexpr uint8_t kTpciDataNumbered = 0x40;
constexpr uint8_t kTpciControlUnnumbered = 0x80;
constexpr uint8_t kTpciControlNumbered = 0xC0;
constexpr uint8_t kTpciConnect = 0x80;
constexpr uint8_t kTpciDisconnect = 0x81;
constexpr uint8_t kTpciAck = 0x02;  // low two bits of a numbered control telegram
constexpr uint8_t kTpciNak = 0x03;
constexpr uint8_t kSequenceShift = 2;

// The low six bits hold a count or descriptor type, so they are masked off before comparing: 0x288
// becomes 0x280, the MemoryWrite row.
const ServiceInfo* InfoOfApci(uint16_t apci) {
  for (const ServiceInfo& info : kServices)
    if (info.apci == (apci & ~kCountMask)) return &info;
  return nullptr;
}

Telegram Data(uint8_t sequence, Service service, uint8_t count) {
  Telegram t;
  t.transport = Transport::DataConnected;
  t.sequence = sequence;
  t.service = service;
  t.count = count;
  return t;
}

Telegram WithData(Telegram t, const uint8_t* bytes, std::size_t n) {
  // A null pointer is accepted only with n == 0. The builders have no error result, so a bad input
  // travels on as an impossible length of 13 until Encode returns 0.
  if (n > kMaxDataBytes || (n && !bytes)) {
    t.dataLength = kMaxDataBytes + 1;  // marks the telegram as one Encode refuses
    return t;
  }
  if (n) std::memcpy(t.data, bytes, n);
  t.dataLength = static_cast<uint8_t>(n);
  return t;
}

}  // namespace

// Accepts one to three digits per part, so "001.1.1" passes, while a fourth digit stops the loop
// and then fails as a missing dot or trailing text. The digit cap also keeps v at 999 or less, so
// it cannot overflow. *out is written only on success.
bool ParseIndividualAddress(std::string_view text, IndividualAddress* out) {
  static constexpr int kLimits[3] = {15, 15, 255};
  int parts[3] = {};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    int v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 3) {
      v = v * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    if (digits == 0 || v > kLimits[i]) return false;
    parts[i] = v;
    if (i < 2) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
  }
  if (at != text.size()) return false;
  // "1.1.1" gives 0x1000 | 0x0100 | 0x01 = 0x1101.
  if (out) *out = static_cast<IndividualAddress>(parts[0] << 12 | parts[1] << 8 | parts[2]);
  return true;
}

std::string FormatIndividualAddress(IndividualAddress address) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u", unsigned(address >> 12), unsigned(address >> 8 & 15),
                unsigned(address & 0xFF));
  return text;
}

const ServiceInfo* InfoOf(Service service) {
  for (const ServiceInfo& info : kServices)
    if (info.service == service) return &info;
  // Service::None has no row, so control telegrams end up here; Encode and Describe rely on the
  // nullptr.
  return nullptr;
}

const char* DecodeErrorName(DecodeError error) {
  switch (error) {
    case DecodeError::None:
      return "none";
    case DecodeError::Truncated:
      return "truncated";
    case DecodeError::Malformed:
      return "malformed";
    case DecodeError::UnknownService:
      return "unknown service";
  }
  return "?";
}

DecodeError Decode(const uint8_t* tpdu, std::size_t n, Telegram* out) {
  // Must come before the reset below, which writes through out.
  if (!out) return DecodeError::Malformed;
  *out = Telegram{};
  if (!tpdu || n == 0) return DecodeError::Truncated;
  const uint8_t tpci = tpdu[0];
  switch (tpci & kTpciKindMask) {
    case kTpciControlUnnumbered:
      // Connect and disconnect have no variable bits, so the whole byte is compared.
      if (tpci != kTpciConnect && tpci != kTpciDisconnect) return DecodeError::Malformed;
      if (n != 1) return DecodeError::Malformed;
      out->transport = tpci == kTpciConnect ? Transport::Connect : Transport::Disconnect;
      return DecodeError::None;
    case kTpciControlNumbered: {
      const uint8_t kind = tpci & 0x03;
      if (kind != kTpciAck && kind != kTpciNak) return DecodeError::Malformed;
      if (n != 1) return DecodeError::Malformed;
      out->transport = kind == kTpciAck ? Transport::Ack : Transport::Nak;
      // An acknowledgement of sequence 3 is 0xCE: shifted right by two it is 0x33, and the mask
      // leaves 3.
      out->sequence = (tpci >> kSequenceShift) & kSequenceMask;
      return DecodeError::None;
    }
    case kTpciDataNumbered:
      out->transport = Transport::DataConnected;
      out->sequence = (tpci >> kSequenceShift) & kSequenceMask;
      break;
    case kTpciDataUnnumbered:
      // Sequence bits set here mark group telegrams with tags; the gateway is reached only by
      // individual ones.
      if ((tpci >> kSequenceShift) & kSequenceMask) return DecodeError::Malformed;
      out->transport = Transport::DataIndividual;
      break;
  }
  if (n < 2) return DecodeError::Truncated;
  // The service field straddles both bytes: 0x4E 0x88 gives 0x200 | 0x88 = 0x288, a MemoryWrite
  // with count 8.
  const uint16_t apci = static_cast<uint16_t>((tpci & 0x03) << 8 | tpdu[1]);
  const ServiceInfo* info = InfoOfApci(apci);
  if (!info) return DecodeError::UnknownService;
  out->service = info->service;
  out->count = static_cast<uint8_t>(apci & kCountMask);
  std::size_t at = 2;
  if (info->memoryAddress) {
    if (n < 4) return DecodeError::Truncated;
    out->address = static_cast<uint16_t>(tpdu[2] << 8 | tpdu[3]);
    at = 4;
  }
  // Cannot wrap below zero, because n was checked against at least 2, or 4 when an address
  // follows.
  const std::size_t rest = n - at;
  if (!info->data) {
    if (rest) return DecodeError::Malformed;
    // Only a memory read needs a nonzero count; for a descriptor read the same bits are the type,
    // and 0 is a valid one.
    if (info->service == Service::MemoryRead && out->count == 0) return DecodeError::Malformed;
    return DecodeError::None;
  }
  if (info->memoryAddress) {
    // The count says how many bytes follow (a response with count 0 is a refused read).
    if (out->count > kMaxDataBytes) return DecodeError::Malformed;
    if (rest < out->count) return DecodeError::Truncated;
    if (rest > out->count) return DecodeError::Malformed;
    if (info->service == Service::MemoryWrite && out->count == 0) return DecodeError::Malformed;
  } else if (rest > kMaxDataBytes) {
    return DecodeError::Malformed;
  }
  // Every path to here has bounded rest by kMaxDataBytes, which is what keeps the copy inside
  // out->data.
  std::memcpy(out->data, tpdu + at, rest);
  out->dataLength = static_cast<uint8_t>(rest);
  return DecodeError::None;
}

std::size_t Encode(const Telegram& t, uint8_t* out, std::size_t capacity) {
  // Also catches the oversized dataLength that WithData sets, before any byte is written.
  if (!out || t.sequence > kSequenceMask || t.dataLength > kMaxDataBytes) return 0;
  const uint8_t seq = static_cast<uint8_t>(t.sequence << kSequenceShift);
  uint8_t tpci = 0;
  switch (t.transport) {
    case Transport::Connect:
    case Transport::Disconnect:
    case Transport::Ack:
    case Transport::Nak:
      if (capacity < 1) return 0;
      out[0] = t.transport == Transport::Connect      ? kTpciConnect
               : t.transport == Transport::Disconnect ? kTpciDisconnect
               : t.transport == Transport::Ack ? uint8_t(kTpciControlNumbered | seq | kTpciAck)
                                               : uint8_t(kTpciControlNumbered | seq | kTpciNak);
      return 1;
    case Transport::DataConnected:
      tpci = kTpciDataNumbered | seq;
      break;
    case Transport::DataIndividual:
      // Decode takes nonzero sequence bits in this kind for a group telegram, so they are not
      // written either.
      if (t.sequence) return 0;
      tpci = kTpciDataUnnumbered;
      break;
  }
  const ServiceInfo* info = InfoOf(t.service);
  // A larger count would spill into the service bits: MemoryRead 0x200 with count 0x40 would read
  // as MemoryResponse 0x240.
  if (!info || t.count > kCountMask) return 0;
  if (info->memoryAddress && info->data && t.count != t.dataLength) return 0;
  if (!info->data && t.dataLength) return 0;
  if (t.service == Service::MemoryRead && t.count == 0) return 0;
  const std::size_t n = 2 + (info->memoryAddress ? 2 : 0) + t.dataLength;
  if (capacity < n) return 0;
  const uint16_t apci = static_cast<uint16_t>(info->apci | t.count);
  // The shift binds tighter than the or. A MemoryWrite with sequence 3 and count 8 has tpci 0x4C
  // and apci 0x288, giving the bytes 0x4E 0x88.
  out[0] = static_cast<uint8_t>(tpci | apci >> 8);
  out[1] = static_cast<uint8_t>(apci & 0xFF);
  std::size_t at = 2;
  if (info->memoryAddress) {
    out[2] = static_cast<uint8_t>(t.address >> 8);
    out[3] = static_cast<uint8_t>(t.address & 0xFF);
    at = 4;
  }
  if (t.dataLength) std::memcpy(out + at, t.data, t.dataLength);
  return n;
}

Telegram MakeConnect() {
  Telegram t;
  t.transport = Transport::Connect;
  return t;
}

Telegram MakeDisconnect() {
  Telegram t;
  t.transport = Transport::Disconnect;
  return t;
}

Telegram MakeAck(uint8_t sequence) {
  Telegram t;
  t.transport = Transport::Ack;
  t.sequence = sequence;
  return t;
}

Telegram MakeNak(uint8_t sequence) {
  Telegram t;
  t.transport = Transport::Nak;
  t.sequence = sequence;
  return t;
}

// Neither sequence nor count is checked until Encode. TransportConnection passes sequence 0 and
// fills in the real number when it sends.
Telegram MakeMemoryRead(uint8_t sequence, uint16_t address, uint8_t count) {
  Telegram t = Data(sequence, Service::MemoryRead, count);
  t.address = address;
  return t;
}

Telegram MakeMemoryWrite(uint8_t sequence, uint16_t address, const uint8_t* bytes, std::size_t n) {
  // An n beyond the count field becomes 0 instead of being cut to its low byte; WithData marks
  // such a telegram as refused anyway.
  Telegram t = Data(sequence, Service::MemoryWrite, static_cast<uint8_t>(n <= kCountMask ? n : 0));
  t.address = address;
  return WithData(t, bytes, n);
}

Telegram MakeMemoryResponse(uint8_t sequence, uint16_t address, const uint8_t* bytes,
                            std::size_t n) {
  Telegram t =
      Data(sequence, Service::MemoryResponse, static_cast<uint8_t>(n <= kCountMask ? n : 0));
  t.address = address;
  return WithData(t, bytes, n);
}

Telegram MakeDeviceDescriptorRead(uint8_t sequence, uint8_t type) {
  return Data(sequence, Service::DeviceDescriptorRead, type);
}

Telegram MakeDeviceDescriptorResponse(uint8_t sequence, uint8_t type, uint16_t descriptor) {
  // High byte first, as TransportConnection::open puts it together again: 0x1234 travels as 12 34.
  const uint8_t bytes[2] = {static_cast<uint8_t>(descriptor >> 8),
                            static_cast<uint8_t>(descriptor & 0xFF)};
  return WithData(Data(sequence, Service::DeviceDescriptorResponse, type), bytes, 2);
}

std::string Describe(const Telegram& t) {
  static constexpr const char* kTransport[] = {
      "T_Data_Individual", "T_Data_Connected", "T_Connect", "T_Disconnect", "T_Ack", "T_Nak"};
  // Indexed by the enum value, so the names must stay in the order of Transport.
  std::string text = kTransport[static_cast<int>(t.transport)];
  char part[48];
  if (t.transport == Transport::DataConnected || t.transport == Transport::Ack ||
      t.transport == Transport::Nak) {
    std::snprintf(part, sizeof part, " seq %u", unsigned(t.sequence));
    text += part;
  }
  const ServiceInfo* info = InfoOf(t.service);
  if (!info) return text;
  text += ' ';
  text += info->name;
  if (info->memoryAddress) {
    std::snprintf(part, sizeof part, " count %u address 0x%04X", unsigned(t.count),
                  unsigned(t.address));
  } else {
    std::snprintf(part, sizeof part, " type %u", unsigned(t.count));
  }
  text += part;
  // The upper bound matters because a telegram marked by WithData claims 13 bytes, one more than
  // data holds.
  if (t.dataLength && t.dataLength <= kMaxDataBytes) {
    text += " data";
    for (uint8_t i = 0; i < t.dataLength; ++i) {
      std::snprintf(part, sizeof part, " %02X", unsigned(t.data[i]));
      text += part;
    }
  }
  return text;
}

}  // namespace knx
