#pragma once

#include "Acknowledgements.h"

#include <QWidget>

namespace ravlo::shell {

class AlignedText;

// One credited item: on the leading side, a column at least 180 points wide with the name
// (body font), the "by" line (help font, Palette::ink2) and the changes line (help font,
// Palette::ink3), each of the last two only when the entry has it; on the trailing side the
// licence (11 points medium, Palette::ink2, aligned to the trailing edge), its first baseline
// on the name's. Padded 12 horizontally and 8 vertically, at least 34 high. The licence keeps
// its width before the name column gives way.
class CreditRow : public QWidget {
    Q_OBJECT
public:
    explicit CreditRow(Acknowledgements::Entry entry, QWidget *parent = nullptr);

    const Acknowledgements::Entry &entry() const { return entry_; }
    // The texts of the leading column, top to bottom.
    QStringList lines() const;
    QString licenseText() const;

private:
    Acknowledgements::Entry entry_;
    QList<AlignedText *> lines_;
    AlignedText *license_;
};

} // namespace ravlo::shell
