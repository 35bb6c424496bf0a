#pragma once
// What the pages share: the one section panel that fills a page, and a
// body that scrolls up and down as one where the window is short. (Their
// actions run through Page::run, the failure funnel.)

class QVBoxLayout;
class QWidget;

namespace helmdeck {

class Page;

// Fills the page with one section panel; the column of the panel's body
// (its widget is the parent of the page's widgets).
QVBoxLayout* filling_panel_column(Page& page, int spacing);

// A transparent, vertically scrolling area added to `column` with the given
// stretch; the widget it scrolls (named `name`) is returned for the page's
// widgets.
QWidget* scrolling_body(QVBoxLayout& column, const char* name, int stretch);

}  // namespace helmdeck
