#pragma once
// A small demo of the window's frame for pictures and checks: header across
// the top, the navigation rail, a page with section panels, buttons in each
// state and a log view, and the status bar across the bottom.

#include <memory>
#include <string>

#include <QWidget>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/pages/page.hpp"

namespace helmdeck {

class Header;
class NavRail;
class SectionPanel;
class StatusBar;
class Theme;

class DemoWindow : public QWidget, public PageHost {
public:
    DemoWindow(Theme& theme, bool easy_mode);

    Theme& theme() override { return theme_; }
    const Translator& translator() const override { return tr_; }
    Dialogs& dialogs() override { return dialogs_; }
    void log(const std::string& line) override { lines_.push_back(line); }

    Header* header() const { return header_; }
    NavRail* rail() const { return rail_; }
    StatusBar* status() const { return status_; }
    SectionPanel* panel() const { return panel_; }

private:
    Theme& theme_;
    Translator tr_;
    Dialogs dialogs_;
    std::vector<std::string> lines_;
    Header* header_;
    NavRail* rail_;
    StatusBar* status_;
    SectionPanel* panel_ = nullptr;
};

}  // namespace helmdeck
