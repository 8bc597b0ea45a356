#pragma once

#include <QString>
#include <string_view>
#include <vector>

// What stored values look like, for a column whose declared type does not tell: pictures in a
// binary column, web addresses or texts of several lines in a text column.

// Whether the first bytes of a value are those of a picture file the picture window shows (PNG,
// JPEG, GIF, BMP, TIFF, ICO, JPEG 2000 file or code stream).
bool isPictureHead(std::string_view head);
// Whether a text is one web address: http or https, a host, no spaces.
bool isWebAddress(const QString& text);

// Each holds for a column when at least one value was looked at and every value that is not
// empty has the shape.
bool allPictures(const std::vector<std::string_view>& heads);
bool allWebAddresses(const std::vector<QString>& texts);
// Whether any of the texts holds a line break.
bool anyLineBreak(const std::vector<QString>& texts);
