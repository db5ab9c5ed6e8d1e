#pragma once
// The text of a question: plain text over as many lines as it needs,
// broken between words, and inside a word only where the word alone is
// wider than the label (a unit name without spaces). QLabel breaks between
// words only and cuts a longer word off at its right edge, so a part of
// the question would never be seen.

#include <QLabel>

class QTextLayout;

class PromptLabel : public QLabel {
public:
    explicit PromptLabel(QWidget* parent = nullptr);

    // The height that shows every line at `width`, margins included.
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of `width` from the top; returns the
    // height of the lines.
    qreal layOut(QTextLayout& layout, qreal width) const;
};
