#pragma once
// FlowLayout: lays its items out left to right and starts a new line where
// the next one would not fit, so a row of buttons stays whole in a narrow
// window (its height follows its width). Right-aligned, each line keeps to
// the right edge.

#include <QLayout>
#include <QList>

namespace helmdeck {

class FlowLayout : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int spacing = 6);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    void set_right_aligned(bool right) { right_aligned_ = right; }

private:
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    bool right_aligned_ = false;
};

}  // namespace helmdeck
