/*
 * Builds a modal dialog around one observation and sends that observation to the submit callback
 * when the user exports it. The constructor prints obs_ into a read-only box and presets the check
 * box from the stored choice. export_observation() stores the choice, submits, and then either
 * reports the error and stays open or closes and informs the caller through on_exported_.
 * exported_ tells the two endings apart, since closing by the cancel button leaves it false.
 */
#include "helmdeck/gui/pages/review/observation_dialog.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "helmdeck/frame/translation.hpp"
#include "helmdeck/gui/pages/action_funnel.hpp"
#include "helmdeck/gui/pages/page.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_palette.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"
#include "helmdeck/gui/widgets/dialogs.hpp"
#include "helmdeck/gui/widgets/text_widths.hpp"
#include "helmdeck/gui/widgets/themed_button.hpp"
#include "helmdeck/support/errors.hpp"

namespace helmdeck {

namespace {
constexpr int PAYLOAD_COLUMNS = 74;
constexpr int PAYLOAD_LINES = 14;
constexpr int TEXT_WIDTH = 560;
}  // namespace

ObservationDialog::ObservationDialog(QWidget* parent, PageHost& host, ObservationServices services, OrderedJson obs,
                                     std::function<void(const ExportReceipt&)> on_exported)
    : QDialog(parent), host_(host), services_(std::move(services)), obs_(std::move(obs)),
      on_exported_(std::move(on_exported)) {
    const Translator& tr = host_.translator();
    Theme& theme = host_.theme();
    setWindowTitle(qtr(tr, "obs.title"));
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    auto* heading = new QLabel(qtr(tr, "obs.title"), this);
    theme.style_label(*heading, FontRole::heading, color(ColorRole::gold));
    column->addWidget(heading);
    auto* intro = new QLabel(qtr(tr, "obs.intro"), this);
    theme.style_label(*intro, FontRole::body, color(ColorRole::text));
    intro->setWordWrap(true);
    intro->setFixedWidth(TEXT_WIDTH);
    // A wrapped label's height depends on its width, so the height for the fixed width is reserved
    // here to keep the last lines from being cut.
    intro->setMinimumHeight(intro->heightForWidth(TEXT_WIDTH));
    column->addWidget(intro);
    auto* caption = new QLabel(qtr(tr, "obs.payload"), this);
    theme.style_label(*caption, FontRole::body, color(ColorRole::text_dim));
    column->addWidget(caption);
    payload_ = new QPlainTextEdit(this);
    payload_->setReadOnly(true);
    payload_->setFont(theme.qfont(FontRole::mono));
    // The text is printed once from obs_, the same object that is submitted later, so obs_ must
    // not change after this point.
    payload_->setPlainText(qstr(pretty_json(obs_, 2)));
    const QFontMetrics metrics(payload_->font());
    // The minimum size follows the font: with digits 8 pixels wide the box is at least 74 * 8 + 24
    // = 616 pixels wide.
    payload_->setMinimumSize(metrics.horizontalAdvance(QChar('0')) * PAYLOAD_COLUMNS + 24,
                             metrics.lineSpacing() * PAYLOAD_LINES + 12);
    column->addWidget(payload_, 1);
    optin_ = new QCheckBox(qtr(tr, "obs.optin"), this);
    // Without an optin callback the box starts unchecked.
    optin_->setChecked(services_.optin && services_.optin());
    column->addWidget(optin_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    const QFont font = theme.qfont(FontRole::nav);
    export_ = new ThemedButton(this, theme, qtr(tr, "obs.export"),
                               widget_action(this, "obs.export", [this] { export_observation(); }),
                               caption_fit_width(font, qtr(tr, "obs.export"), 170), 32);
    cancel_ = new ThemedButton(this, theme, qtr(tr, "cancel"), [this] { close(); },
                               caption_fit_width(font, qtr(tr, "cancel"), 110), 32);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    column->addLayout(buttons);
}

void ObservationDialog::export_observation() {
    const Translator& tr = host_.translator();
    const bool optin = optin_->isChecked();
    // The choice is kept whatever the export does.
    if (services_.store_optin) services_.store_optin(optin);
    ExportReceipt receipt;
    // Only HelmdeckError is handled here. Another exception leaves the method before exported_ is
    // set and before the dialog closes.
    try {
        receipt = services_.submit(obs_, optin);
    } catch (const HelmdeckError& e) {
        // Coded refusals show their code, a file system failure its message.
        host_.dialogs().showerror(qtr(tr, "obs.title"), qtr(tr, "obs.err", {{"err", std::string(e.what())}}), this);
        return;
    }
    // The dialog closes before the message appears, so the message is owned by the parent window.
    // Members are still used after close(), which means the dialog object must outlive it.
    exported_ = true;
    close();
    host_.dialogs().showinfo(qtr(tr, "obs.title"), qtr(tr, "obs.done", {{"path", receipt.file}}), parentWidget());
    if (on_exported_) on_exported_(receipt);
}

void ObservationDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!parentWidget()) return;
    const QWidget* top = parentWidget()->window();
    const QRect frame = top->frameGeometry();
    // For a 600 by 300 dialog over a 1200 by 900 window at (100, 50), x is 100 + 300 = 400 and y
    // is 50 + 200 = 250. A dialog taller than the window starts level with its top edge.
    move(frame.x() + (frame.width() - width()) / 2, frame.y() + std::max(0, (frame.height() - height()) / 3));
}

void ObservationDialog::paintEvent(QPaintEvent* event) {
    paint_dialog_frame(*this);
    QDialog::paintEvent(event);
}

}  // namespace helmdeck
