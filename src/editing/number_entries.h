#pragma once

#include <QString>
#include <optional>

// What a whole-number entry (typed, pasted or imported) puts into its cell: digits with an optional
// minus, or nullopt. Points group thousands as in German ("1.234" and "1.234.567"), and so do
// spaces ("1 234 567") and commas used at least twice ("1,234,567"); "12,5" (a decimal), "1,234",
// "12.34", "Akku 18 V" and "1e5" are no whole numbers.
std::optional<QString> pastedInteger(const QString& text);

// The forms a whole-number entry may take, for messages.
extern const QString kGermanIntegerForms;

// What a decimal entry puts into its cell: the number in the cell's German form, shortest and
// without an exponent ("1234,56", "1000000"; spaces may group thousands); an empty text for an
// empty entry (no value); nullopt for an entry that is no number or could mean two ("1.234",
// "1,234.56", "12 kg").
std::optional<QString> decimalEntryValue(const QString& typed);
