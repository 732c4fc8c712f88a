#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The hex text in which images travel and are stored: two characters per byte in the form of
// "%2x" (lowercase, right-aligned, a leading blank below 0x10), followed by a zero character.
// The tool writes and reads it, the plugin and etshost read it: one reader, so the same text
// always gives the same bytes on every side.

namespace stored {

// Writes 2 * bytes.size() characters and a zero character. False, writing nothing, when `text`
// has no room for them.
bool EncodeHex(std::span<const uint8_t> bytes, std::span<char> text);

// One pair as the reader takes it: leading blanks (the space character only, the one "%2x" pads
// with; a tab or line feed stops the pair) are skipped, then hex digits (either case) are
// taken until the pair ends or a character that is no hex digit stops the number; a pair without a
// digit ("  ", two zero characters, "zz") gives 0.
uint8_t DecodeHexPair(char first, char second);

// Decodes bytes.size() pairs from the start of `text`. False, writing nothing, when `text` holds
// fewer than 2 * bytes.size() characters.
bool DecodeHex(std::span<const char> text, std::span<uint8_t> bytes);

}  // namespace stored
