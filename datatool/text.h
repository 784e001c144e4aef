// Code page 437 texts of the files as UTF-8, and back.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace ds::datatool {

// Every byte has its own character (0x00 is U+0000), so the text reads back
// to the same bytes.
void AppendCp437AsUtf8(std::string& out, std::string_view bytes);
std::string Cp437AsUtf8(std::string_view bytes);

enum class TextError { None, NotUtf8, NotCp437 };
// Decodes UTF-8 into code page 437 bytes, the glyphs of the control bytes and
// the control characters themselves alike; stops at the first character that
// is not valid UTF-8 or has no byte in the code page (*at: its byte offset).
TextError Utf8ToCp437(std::string_view utf8, std::string& out, size_t* at);

}  // namespace ds::datatool
