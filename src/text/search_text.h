#pragma once

#include <string>
#include <string_view>

// Texts compared as a German reader compares them when looking for something: case and accents do
// not count (Ä = ä = a, é = e), ß is "ss", æ "ae", œ "oe", ø "o". Both sides are folded into that
// form in UTF-8; a text contains another when its folded form does.

// Appends the folded form of a UTF-8 text to out. Bytes that are no UTF-8 are kept as they are.
void appendFolded(std::string_view utf8, std::string& out);
std::string folded(std::string_view utf8);

// A text looked for, folded once; asks whether cells contain it, from any number of threads.
class SearchText {
  public:
    explicit SearchText(std::string_view utf8);

    bool empty() const { return needle_.empty(); }
    // The text looked for in its folded form.
    const std::string& foldedText() const { return needle_; }
    bool foundIn(std::string_view utf8) const;
    // False only when no part of the bytes (several cells stored one after the other) can
    // contain the text: a quick first look before asking cell by cell.
    bool mayBeIn(std::string_view bytes) const;
    // Whether every character of the folded text is one of `characters`.
    bool consistsOf(std::string_view characters) const;

  private:
    // The folded text is plain ASCII: a text of plain ASCII contains it when a search that only
    // ignores case finds it, no folding needed.
    bool findAscii(std::string_view text) const;

    std::string needle_;
    bool asciiNeedle_ = false;
    // Digits and signs alone (an article number, a price, a date): no other character folds into
    // them, so the stored bytes are searched as they are, whatever else a text holds.
    bool foldFree_ = false;
};
