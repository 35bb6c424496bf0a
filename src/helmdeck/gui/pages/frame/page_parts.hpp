#pragma once
// What the frame's pages share: the one section panel that fills a page.
// (Their actions run through Page::run, the failure funnel.)

class QVBoxLayout;

namespace helmdeck {

class Page;

// Fills the page with one section panel; the column of the panel's body
// (its widget is the parent of the page's widgets).
QVBoxLayout* filling_panel_column(Page& page, int spacing);

}  // namespace helmdeck
