// A multi-line text field that takes at most a given number of typed or pasted characters
// (text the program puts in is not limited).
#pragma once

#include <QPlainTextEdit>

namespace veltrop::gui {

class LimitedMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit LimitedMemo(int maxLength, QWidget* parent = nullptr);
    int maxLength() const { return maxLength_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // How many more characters fit when the selection is replaced.
    int room() const;

    int maxLength_;
};

} // namespace veltrop::gui
