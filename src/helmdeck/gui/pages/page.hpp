#pragma once
// The base of every page of the window, and the view of the hub that pages
// are built against.
//
// Pages are built in two phases: a factory constructs the page, then calls
// its build() (a base constructor cannot call the derived class's build).
// A page that fails to build is destroyed and the failure reaches the
// factory's caller.

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QWidget>

#include "helmdeck/gui/pages/action_funnel.hpp"

namespace helmdeck {

class Dialogs;
class Theme;
class Translator;

// What every page needs of the hub. The hub implements it (and adds its own
// accessors for the pages that need more).
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual Theme& theme() = 0;
    virtual const Translator& translator() const = 0;
    virtual Dialogs& dialogs() = 0;
    // Appends a line to the run log.
    virtual void log(const std::string& line) = 0;
};

// A page reports the failures of the actions run inside it: to the hub's
// run log and in an error box over the page.
class Page : public QWidget, public FailureReporter {
    Q_OBJECT
public:
    Page(QWidget* parent, PageHost& app);

    // Builds the page's widgets; called once, by the factory, right after construction.
    virtual void build() = 0;
    // Refresh hook: called whenever the page becomes visible and after every
    // finished operation while it is the visible page.
    virtual void on_show() {}
    // The page's title text (shown by the placeholder page only).
    virtual QString title() const { return {}; }

    void log(const std::string& line) { app_.log(line); }

    // The run log, and the error box "app.err_title" over the page; a page
    // that shows failures in its own place changes it.
    FailureOutlet failure_outlet() override;
    // Runs a page action through the failure funnel; true when it completed.
    bool run(const std::string& where, const std::function<void()>& action);
    // A callable (a slot, a timer callback) that runs `action` with its
    // arguments through run().
    template <typename F>
    auto guarded(std::string where, F action) {
        return [this, where = std::move(where), action = std::move(action)](auto&&... args) mutable {
            run(where, [&] { call_with_leading(action, std::forward<decltype(args)>(args)...); });
        };
    }

    PageHost& app() const { return app_; }
    Theme& theme() const { return theme_; }
    const Translator& translator() const { return app_.translator(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PageHost& app_;
    Theme& theme_;
};

// Constructs a page and builds it; a failure while building destroys the page
// and propagates.
template <typename P, typename... Args>
P* make_page(QWidget* parent, PageHost& app, Args&&... args) {
    auto page = std::make_unique<P>(parent, app, std::forward<Args>(args)...);
    page->build();
    return page.release();
}

using PageFactory = std::function<Page*(QWidget* parent, PageHost& app)>;

template <typename P>
PageFactory page_factory() {
    return [](QWidget* parent, PageHost& app) -> Page* { return make_page<P>(parent, app); };
}

}  // namespace helmdeck
