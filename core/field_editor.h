// Typing a new value for one field of the shown record, written back at once.
#pragma once
#include <cstdint>


namespace ds {

struct HistoryField;
void EditField(uint8_t x, uint8_t y, const HistoryField& field);
void DrawInputBox(int16_t width, int background);

}  // namespace ds
