// "Ranking Information" (the Ranking page's "Search Information"): how the ranking run
// searches each engine, in one scrolling text box.
#pragma once

#include <QDialog>
#include <QStringList>

namespace veltrop::gui {

class RankingInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit RankingInfoDialog(QWidget* parent = nullptr);

    // The text box's lines.
    static QStringList lines();
};

} // namespace veltrop::gui
