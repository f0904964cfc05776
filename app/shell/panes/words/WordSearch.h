#pragma once

#include <engine/protocol/DictionaryReply.h>

#include <QLocale>
#include <QString>

#include <vector>

// The search over the learned words and the blank test of the add row.
namespace ravlo::shell::words {

// `text` without the spaces and tabs at its ends; line breaks and other white space stay.
QString trimmedBlanks(const QString &text);

// Whether `text` holds nothing but spaces and tabs (or nothing at all).
bool isBlank(const QString &text);

// The terms that pass the search, in the order of `terms`: all of them when the query, with
// spaces and tabs trimmed from its ends, is empty; otherwise each term whose `heard` or `meant`,
// lower-cased, holds the trimmed query lower-cased as a substring. Case follows `locale`.
// Nothing else of a term is searched.
std::vector<DictionaryTerm> matching(const std::vector<DictionaryTerm> &terms, const QString &query,
                                     const QLocale &locale);

} // namespace ravlo::shell::words
