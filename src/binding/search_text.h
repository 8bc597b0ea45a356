#pragma once

#include <string>
#include <string_view>

// Texts compared as a German reader compares them when looking for something: case and accents do
// not count (Ä = ä = a, é = e), ß is "ss", æ "ae", œ "oe", ø "o". Both sides are folded into that
// form in UTF-8; a text contains another when its folded form does.

// Appends the folded form of a UTF-8 text to out. Bytes that are no UTF-8 are kept as they are.
void appendFolded(std::string_view utf8, std::string& out);
std::string folded(std::string_view utf8);

// A text looked for, folded once; asks whether cells contain it. The scratch buffer makes the
// question allocation-free over many cells; one object per thread.
class SearchText {
  public:
    explicit SearchText(std::string_view utf8);

    bool empty() const { return needle_.empty(); }
    bool foundIn(std::string_view utf8) const;

  private:
    std::string needle_;
    mutable std::string scratch_;
};
