#pragma once
// The program's own modal message boxes and text prompt, drawn in the
// window's theme: `Modal` (a kind glyph, a heading, a message and a row of
// keyed buttons), the familiar shortcuts built on it and a one-line text
// prompt. Every call blocks its caller in a nested event loop until the user
// has answered, while the window keeps drawing and handling posted work.
//
// The hub owns one `Dialogs` object and hands it to the pages. Tests drive
// it without timers: `preset_answer` makes the next dialog return an answer
// without showing anything, and `set_on_shown` hands each shown dialog to a
// hook (to press its keys) before the call waits.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

class QLabel;
class QLineEdit;

namespace helmdeck {

class Theme;
class ThemedButton;
class Translator;

// A button of a dialog: the key the dialog returns, and its caption (the
// catalogue text of the key when none is given).
struct DialogButton {
    std::string key;
    std::optional<QString> label = std::nullopt;
};
using DialogButtons = std::vector<DialogButton>;
using Answer = std::optional<std::string>;

struct KindIcon {
    QString glyph;
    const char* color;  // a palette colour
};
// "info" "i" gold, "warn" "!" warn, "error" "✕" bad, "question" "?" gold; others as info.
KindIcon kind_icon(const std::string& kind);

// The frame of the program's dialog windows: the background colour and a
// one-pixel outline in the border colour (call from paintEvent).
void paint_dialog_frame(QWidget& window);

// Width of a dialog button for its caption: max(120, 9 x characters + 30).
int dialog_button_width(const QString& caption);

class Modal : public QDialog {
    Q_OBJECT
public:
    Modal(QWidget* parent, Theme& theme, const Translator& tr, const QString& title, const QString& message,
          const DialogButtons& buttons, const Answer& default_key = std::nullopt, const std::string& kind = "info",
          int width = 470);

    // The chosen key; nothing until a choice, and after a close without a choice
    // when the dialog has no cancel key.
    const Answer& answer() const { return answer_; }
    // The key that Escape and the close button choose: the last button keyed
    // "cancel", "no" or "ok".
    const Answer& cancel_key() const { return cancel_key_; }
    bool finished() const { return finished_; }

    ThemedButton* button(const std::string& key) const;  // the last button of that key
    const std::vector<ThemedButton*>& buttons() const { return buttons_; }
    QLabel* glyph_label() const { return glyph_; }
    QLabel* heading_label() const { return heading_; }
    QLabel* message_label() const { return message_; }

    void choose(const Answer& key);
    // Places the dialog over its owner: centred across, a third of the free
    // height down.
    void place_over_owner();

    void reject() override;  // Escape and the window's close button

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Answer answer_;
    Answer cancel_key_;
    bool finished_ = false;
    std::vector<std::pair<std::string, ThemedButton*>> keyed_;
    std::vector<ThemedButton*> buttons_;
    QLabel* glyph_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* message_ = nullptr;
};

class StringPrompt : public QDialog {
    Q_OBJECT
public:
    StringPrompt(QWidget* parent, Theme& theme, const Translator& tr, const QString& title, const QString& prompt,
                 const QString& initial);

    // The entered text without surrounding blanks, or nothing when cancelled.
    const std::optional<QString>& answer() const { return answer_; }
    bool finished() const { return finished_; }
    QLineEdit* entry() const { return entry_; }
    ThemedButton* ok_button() const { return ok_; }
    ThemedButton* cancel_button() const { return cancel_; }

    void accept_entry();
    void place_over_owner();
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QString> answer_;
    bool finished_ = false;
    QLineEdit* entry_ = nullptr;
    ThemedButton* ok_ = nullptr;
    ThemedButton* cancel_ = nullptr;
};

class Dialogs {
public:
    Dialogs(Theme& theme, const Translator& tr, QWidget* main_window = nullptr);

    // The theme of every later dialog (the hub's, once it has styled the widgets).
    void set_theme(Theme& theme) { theme_ = &theme; }
    // The parent of dialogs asked for without one.
    void set_main_window(QWidget* window) { main_window_ = window; }

    Answer ask(QWidget* parent, const QString& title, const QString& message, const std::string& kind = "question",
               const DialogButtons& buttons = {{"yes"}, {"no"}}, const Answer& default_key = std::string("yes"),
               int width = 470);
    std::string showinfo(const QString& title, const QString& message, QWidget* parent = nullptr);
    std::string showwarning(const QString& title, const QString& message, QWidget* parent = nullptr);
    std::string showerror(const QString& title, const QString& message, QWidget* parent = nullptr);
    bool askyesno(const QString& title, const QString& message, QWidget* parent = nullptr);
    bool askokcancel(const QString& title, const QString& message, QWidget* parent = nullptr);
    // Buttons yes (ok_label, else "Yes") and no (cancel_label, else "Cancel");
    // `danger` makes it an error-kind dialog whose default is no.
    bool confirm(QWidget* parent, const QString& title, const QString& message,
                 const std::optional<QString>& ok_label = std::nullopt,
                 const std::optional<QString>& cancel_label = std::nullopt, bool danger = false);
    std::optional<QString> askstring(const QString& title, const QString& prompt, QWidget* parent = nullptr,
                                     const QString& initial = QString());

    // Seams. A preset answer is used by the next dialog instead of showing it
    // (for askstring: the text, nothing = cancelled); presets queue up.
    void preset_answer(const Answer& answer) { presets_.push_back(answer); }
    std::size_t pending_presets() const { return presets_.size(); }
    void set_on_shown(std::function<void(QDialog&)> hook) { on_shown_ = std::move(hook); }

    // Shows a page's own modal dialog (a form with its own result), hands it
    // to the shown-hook like the boxes above and waits until it has closed.
    void run_dialog(QDialog& dialog);

    // Every dialog asked for, in order, with its answer.
    struct Record {
        std::string kind;  // the kind, or "prompt" for askstring
        QString title;
        QString message;
        std::vector<std::string> keys;
        Answer answer;
    };
    const std::vector<Record>& history() const { return history_; }

private:
    QWidget* owner_for(QWidget* parent) const;
    // Shows the dialog, hands it to the hook and waits until it has finished.
    template <typename D>
    void run(D& dialog);

    Theme* theme_;
    const Translator& tr_;
    QWidget* main_window_;
    std::deque<Answer> presets_;
    std::function<void(QDialog&)> on_shown_;
    std::vector<Record> history_;
};

}  // namespace helmdeck
