#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace eng
{

/// Decodes a PNG or JPEG file held in memory into tightly packed RGBA rows, top row first.
/// False (with a log line) when the data is not a picture we can read.
bool decodeImage(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, int& w, int& h);

/// The size of a PNG or JPEG file held in memory, read from its header alone (nothing is
/// decoded). False (with a log line) when the data is not a picture we can read.
bool readImageSize(const uint8_t* data, size_t size, int& w, int& h);

/// Writes RGBA rows (top row first, `w`·`h`·4 bytes) as a PNG file, replacing any old one
/// in a single step. False (with a log line) on bad input or when the file cannot be written.
bool savePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h);

/// Bilinear resampling of RGBA rows (top first) from `w`×`h` to `newW`×`newH`. With `wrap`
/// the edges blend with the opposite side, as a repeating texture does; else they clamp.
std::vector<uint8_t> resampleImage(const std::vector<uint8_t>& rgba, int w, int h, int newW, int newH,
                                   bool wrap);

} // namespace eng
