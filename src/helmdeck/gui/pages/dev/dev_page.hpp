#pragma once
// The placeholder page that stands in for a page id without a page of its
// own: the title (or "Under development"), the under-development heading and
// a note, centred in a section panel.

#include "helmdeck/gui/pages/page.hpp"

class QLabel;

namespace helmdeck {

class DevPage : public Page {
    Q_OBJECT
public:
    using Page::Page;

    void build() override;
    // Empty here; a page that derives from the placeholder may name itself.
    QString title() const override { return {}; }
    virtual QString note() const { return {}; }

    QLabel* title_label() const { return title_label_; }
    QLabel* heading_label() const { return heading_label_; }
    QLabel* note_label() const { return note_label_; }

private:
    QLabel* title_label_ = nullptr;
    QLabel* heading_label_ = nullptr;
    QLabel* note_label_ = nullptr;
};

}  // namespace helmdeck
