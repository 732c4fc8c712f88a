#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace knx {

// An individual address area.line.device in its bus form: area in bits 12-15, line in 8-11,
// device in 0-7.
using IndividualAddress = uint16_t;

// "1.1.1" into its bus form; false for anything but three numbers 0..15, 0..15, 0..255.
bool ParseIndividualAddress(std::string_view text, IndividualAddress* out);
std::string FormatIndividualAddress(IndividualAddress address);

// The transport layer's control information (first byte of the transport data unit).
enum class Transport : uint8_t {
  DataIndividual,  // connectionless, to one device
  DataConnected,   // numbered, inside a transport connection
  Connect,
  Disconnect,
  Ack,
  Nak,
};

// The application services the gateway's memory is reached with.
enum class Service : uint8_t {
  None,  // transport control telegrams carry no service
  MemoryRead,
  MemoryResponse,
  MemoryWrite,
  DeviceDescriptorRead,
  DeviceDescriptorResponse,
};

// One row per service: its application control field, the bits of that field that carry the
// count (or descriptor type), and whether a memory address and data bytes follow.
struct ServiceInfo {
  Service service;
  uint16_t apci;  // 10 bits: low 2 bits of the first byte, then the second byte
  const char* name;
  bool memoryAddress;
  bool data;
};
inline constexpr uint16_t kCountMask = 0x3F;
inline constexpr ServiceInfo kServices[] = {
    {Service::MemoryRead, 0x200, "A_Memory_Read", true, false},
    {Service::MemoryResponse, 0x240, "A_Memory_Response", true, true},
    {Service::MemoryWrite, 0x280, "A_Memory_Write", true, true},
    {Service::DeviceDescriptorRead, 0x300, "A_DeviceDescriptor_Read", false, false},
    {Service::DeviceDescriptorResponse, 0x340, "A_DeviceDescriptor_Response", false, true},
};
const ServiceInfo* InfoOf(Service service);

// Data bytes in one standard-frame telegram: the frame carries at most 15 bytes of application
// data unit, of which the control field and a memory address take 3.
inline constexpr std::size_t kMaxDataBytes = 12;
// The longest transport data unit this codec writes or reads.
inline constexpr std::size_t kMaxTpduBytes = 4 + kMaxDataBytes;
// Sequence numbers of a transport connection run 0..15 and wrap.
inline constexpr uint8_t kSequenceMask = 0x0F;

struct Telegram {
  Transport transport = Transport::DataIndividual;
  uint8_t sequence = 0;  // DataConnected, Ack, Nak
  Service service = Service::None;
  uint8_t count = 0;     // memory services: bytes; descriptor services: the descriptor type
  uint16_t address = 0;  // memory services
  uint8_t data[kMaxDataBytes] = {};
  uint8_t dataLength = 0;
};

enum class DecodeError {
  None,
  Truncated,       // fewer bytes than the telegram's fields need
  Malformed,       // bytes that no valid telegram has (extra bytes, a bad control field, a count
                   // that does not match)
  UnknownService,  // a well-formed telegram of a service the gateway does not offer
};
const char* DecodeErrorName(DecodeError error);

// Reads one transport data unit (as the daemon hands it over: from the control field on).
// On an error *out is left in an unspecified but valid state.
DecodeError Decode(const uint8_t* tpdu, std::size_t n, Telegram* out);
// Writes it; returns the length, or 0 when the telegram cannot be written (a sequence above 15,
// too many data bytes, a count that does not match the data) or does not fit `capacity`.
std::size_t Encode(const Telegram& telegram, uint8_t* out, std::size_t capacity);

Telegram MakeConnect();
Telegram MakeDisconnect();
Telegram MakeAck(uint8_t sequence);
Telegram MakeNak(uint8_t sequence);
Telegram MakeMemoryRead(uint8_t sequence, uint16_t address, uint8_t count);
// `n` above kMaxDataBytes gives a telegram that Encode refuses.
Telegram MakeMemoryWrite(uint8_t sequence, uint16_t address, const uint8_t* bytes, std::size_t n);
Telegram MakeMemoryResponse(uint8_t sequence, uint16_t address, const uint8_t* bytes,
                            std::size_t n);
Telegram MakeDeviceDescriptorRead(uint8_t sequence, uint8_t type);
Telegram MakeDeviceDescriptorResponse(uint8_t sequence, uint8_t type, uint16_t descriptor);

// "T_Data_Connected seq 3 A_Memory_Write count 8 address 0xF123 data 00 FF FE ..." for traces.
std::string Describe(const Telegram& telegram);

}  // namespace knx
