#pragma once

#include <string_view>

// Texts the window shows; they are the system's own and stay exactly as they are.
namespace tool::core::text {
inline constexpr std::string_view kAppTitle = "Orvel Sitra. Powered by Brannok";
inline constexpr std::string_view kCaptionAtCreation = "Orvel v1.4.2";
inline constexpr std::string_view kCaptionLoading = "Loading.................";
inline constexpr std::string_view kCaption = "Orvel. Sitra";
inline constexpr std::string_view kVersion = "v 1.4.2";
inline constexpr std::string_view kModeOfflineStart = "Mode : Offline";
inline constexpr std::string_view kModeOffline = "Mode: Offline";
inline constexpr std::string_view kModeOnline = "Mode: Online";
inline constexpr std::string_view kConnectFirst = "Please connect first to bus";
inline constexpr std::string_view kCancelled = "Cancelled";
// The one line of a gateway that stopped answering in the middle of an operation.
inline constexpr std::string_view kGatewayLost =
    "No answer from the gateway: operation ended, mode offline. Please connect again";
// A KNX LED write the device did not acknowledge: the LED shape stays as it was.
inline constexpr std::string_view kProgLedOnNotWritten = "KNX Led On not acknowledged";
inline constexpr std::string_view kProgLedOffNotWritten = "KNX Led Off not acknowledged";
// Why a connect failed, in what the installer can do about it (after the connect's own lines).
inline constexpr std::string_view kConnectNoAddressHelp =
    "Check that the gateway is powered, connected to the bus and has its physical address "
    "downloaded, then Connect again";
inline constexpr std::string_view kConnectFailedHelp =
    "The gateway could not be reached through the bus interface: check that the interface is "
    "connected and the gateway is powered and on the bus, then Connect again";
inline constexpr std::string_view kConnectNoPluginHelp =
    "No answer from the ETS plugin: close this window and open the gateway's plugin in ETS again";
inline constexpr std::string_view kConnectCancelled =
    "Connect cancelled: mode offline. Connect again when the gateway is on the bus";
inline constexpr std::string_view kAskDeleteEmptyGroup =
    "This group does not contain any node, delete group?";
inline constexpr std::string_view kSaveFailed =
    "The changes could not be written: they did not reach the project. Please try again.";
}  // namespace tool::core::text
