#pragma once

#include <QString>

#include "formats/content_buffer.h"

// A remark's content is its text as UTF-16 little endian, ended by a zero unit; reading stops at
// the first zero unit (or an odd last byte).
QString bufferToText(const ContentBuffer& buffer);
ContentBuffer textToBuffer(const QString& text);
