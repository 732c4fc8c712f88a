#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/Project.h"

namespace host {

// The commissioning report: what the project file holds of the gateway's configuration, as the
// tool would show it after loading the stored image (the blank-image test, the feedback fix-up
// and the display normalisation of the parameter selectors applied). It is read from the project
// only, never from the line, so it describes what was commissioned and saved.

// The five parameter selectors of a device or group slot, as the tool shows them.
struct ReportParameters {
  std::string switchingOn;    // "Behavior when switching on ": "Last value", "n%"
  std::string newBrightness;  // "Allow switching on with new brightness value": "Yes", "No"
  int switchOnTime = 0;       // "Switch on time (s)"
  int fadeTime = 0;           // "Fade time (s)"
  int switchOffTime = 0;      // "Switch off time (s)"
};

struct ReportDevice {
  int address = 0;    // DALI short address
  int type = 0;       // DeviceType
  std::string label;  // the tree's label, e.g. "DALI Balast (A0)"
  std::vector<int> groups;
  std::array<uint8_t, 16> scenes{};  // 255: MASK, not part of the scene
  ReportParameters parameters;
  bool emergency = false;  // DeviceType 1
};

// What the session that stored the image did to a device beyond editing it: the tool marks each
// record it replaced or gave a new address (the record's Changed byte, cleared at every load).
struct ReportChange {
  enum class Kind { Replaced, Shared, Moved };
  int address = 0;  // where the device is now
  Kind kind = Kind::Replaced;
  int from = 0;  // Shared: the address it shared; Moved: the address it came from
  std::string label;
};

struct ReportGroup {
  int number = 0;
  std::string label;         // "DALI Group  (G0)"
  std::vector<int> members;  // short addresses
  bool stored = true;        // false: members refer to it, its slot is empty
  ReportParameters parameters;
};

struct CommissioningReport {
  std::string project;  // the file as named on the command line
  std::string gatewayName;
  std::string individualAddress;
  bool stored = false;         // false: the tool never saved a configuration into the project
  std::string feedbackCyclic;  // "Cyclical transmission of feedback": "Yes", "No"
  std::vector<ReportDevice> devices;
  std::vector<ReportGroup> groups;
  // Replaced and re-addressed in the session that stored the image, in address order.
  std::vector<ReportChange> changes;
  // The emergency units are the devices with `emergency` set, in address order.
  std::vector<const ReportDevice*> emergencyUnits() const;
};

enum class ReportFormat { Text, Csv, Html };

// "text", "csv", "html".
bool ParseReportFormat(const std::string& name, ReportFormat& format);
// The format a file name asks for by its extension (.csv, .html, .htm), else "text".
std::string ReportFormatOfFile(const std::string& file);

// Reads the report of the project's first device; nullopt (and `error`) when it holds none.
std::optional<CommissioningReport> ReadReport(Project& project, const std::string& name,
                                              std::string* error);

void WriteReport(const CommissioningReport& report, ReportFormat format, std::ostream& out);

}  // namespace host
