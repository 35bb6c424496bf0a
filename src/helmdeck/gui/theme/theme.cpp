/*
 * Turns a texture folder and a display scale into everything the window draws with. Image requests
 * pass through texture(), which decodes a file once and keeps it; panels and buttons are then cut
 * from those pixels and held in a bounded cache, and photo() turns the result into a pixmap with a
 * bounded cache of its own. Any failure on that path comes back as a null image or pixmap, so
 * callers test the result. The styling half is separate: it builds one style sheet and palette
 * from the colour and font tables and applies them to the application.
 */
#include "helmdeck/gui/theme/theme.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QStyleFactory>
#include <QTableView>
#include <QWidget>
#include <QWindow>

#include "helmdeck/support/image/image_ops.hpp"
#include "helmdeck/support/image/image_slicing.hpp"

namespace helmdeck {
namespace {

// Joins a kind and its parts with colons into a cache key: a 640 x 480 panel with border 10
// becomes "nine:640:480:10". The leading kind keeps panels and buttons apart in the one cache they
// share.
std::string size_key(std::string_view kind, std::initializer_list<std::string> parts) {
    std::string key(kind);
    for (const auto& part : parts) key += ":" + part;
    return key;
}

// Gives every table view the theme's row height when it is first polished.
// It carries no Q_OBJECT, so qobject_cast cannot tell it from any other
// QObject: it is found again by its object name and a checked C++ cast.
class TableRowPolisher : public QObject {
public:
    static constexpr const char* NAME = "helmdeck_table_row_polisher";
    TableRowPolisher(QObject* parent, int row_height) : QObject(parent), row_height_(row_height) {
        setObjectName(QString::fromLatin1(NAME));
    }
    // Only stores the number; a table takes it up at its next polish event.
    void set_row_height(int height) { row_height_ = height; }

protected:
    // Installed on the application, so it sees the events of other objects and must filter by
    // event type first and then by class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* table = qobject_cast<QTableView*>(watched)) {
                table->verticalHeader()->setDefaultSectionSize(row_height_);
                // The minimum may not exceed the default height. At a row height of 28 it is 20,
                // so rows can still be made smaller than the default; a height of 16 would lower
                // the minimum to 16.
                table->verticalHeader()->setMinimumSectionSize(std::min(row_height_, 20));
            }
        // Returning false lets the event go on to the widget, which still needs its own polishing.
        return false;
    }

private:
    int row_height_;
};

// Yields bare declarations without selector or braces, to be placed inside a rule. The body font
// at scale 1 gives: font-family: "Segoe UI"; font-size: 11pt; font-weight: normal;
QString font_css(const FontStyle& style) {
    return QStringLiteral("font-family: \"%1\"; font-size: %2pt; font-weight: %3;")
        .arg(QString::fromStdString(style.family))
        .arg(style.points)
        .arg(style.bold ? "bold" : "normal");
}

}  // namespace

// Half-to-even comes from nearbyint under the default floating-point rounding mode; a changed mode
// would change the font sizes.
int round_half_even(double value) { return static_cast<int>(std::nearbyint(value)); }

// Both cache limits come from the options, and TextureCache raises a limit of 0 to 1.
Theme::Theme(std::filesystem::path textures_dir, double scale, ThemeOptions options)
    : textures_dir_(std::move(textures_dir)),
      scale_(scale),
      options_(options),
      composites_(options.composite_limit),
      photos_(options.display_limit) {
    std::error_code ec;
    // One skin file stands for the whole set here. The others are only found missing or broken
    // when texture() asks for them, so a true flag does not promise any particular image. The
    // error code overload makes an unreadable path count as absent instead of throwing.
    has_textures_ = options_.decode_images && std::filesystem::is_regular_file(textures_dir_ / "skin_tl_32.tga", ec);
}

// Scales the table's size: the title's 18 points at 1.25 are 22.5 and become 22. The floor of 1
// matters for tiny scales, where rounding would reach 0, a size Qt does not accept.
FontStyle Theme::font(FontRole role) const {
    const auto& entry = font_entry(role);
    return {std::string(entry.family), std::max(1, round_half_even(entry.points * scale_)), entry.bold};
}

QFont Theme::qfont(FontRole role) const {
    const FontStyle style = font(role);
    QFont f(QString::fromStdString(style.family));
    // The hint steers Qt's substitute when the named family is not installed, so mono text still
    // lines up in columns.
    f.setStyleHint(role == FontRole::mono ? QFont::Monospace : QFont::SansSerif);
    f.setPointSize(style.points);
    f.setBold(style.bold);
    return f;
}

// At scale 1.0 the product is 26 and the floor of 28 wins; at 1.25 it is 32.5, cut to 32.
int Theme::table_row_height() const { return std::max(28, static_cast<int>(std::floor(26 * scale_))); }

// Checks the key against TEX before touching the map or the disk, so only listed file names are
// ever opened and the map holds at most one image per TEX entry. That is why it needs no limit,
// unlike the size-dependent caches.
SharedImage Theme::texture(std::string_view key) {
    if (!has_textures_) return nullptr;
    const auto entry = std::find_if(TEX.begin(), TEX.end(), [&](const TextureEntry& e) { return e.key == key; });
    if (entry == TEX.end()) return nullptr;
    // The map's transparent comparison lets the string_view be looked up without building a
    // string.
    if (auto it = textures_.find(key); it != textures_.end()) return it->second;
    auto decoded = load_rgba(textures_dir_ / std::string(entry->file));
    if (!decoded || decoded->empty()) return nullptr;
    auto shared = std::make_shared<const RgbaImage>(std::move(*decoded));
    textures_.emplace(std::string(key), shared);
    return shared;
}

// Runs make only on a miss and stores only what it produced, so a hit is never a null image and a
// failed composition is tried again next time. The result is shared: an image a caller still holds
// stays valid after the cache drops its entry.
SharedImage Theme::composite(const std::string& key, const std::function<std::optional<RgbaImage>()>& make) {
    if (auto cached = composites_.get(key)) return *cached;
    auto made = make();
    if (!made) return nullptr;
    auto shared = std::make_shared<const RgbaImage>(std::move(*made));
    composites_.put(key, shared);
    return shared;
}

namespace {

// Row by row from top left to bottom right. nine_slice hands the pieces on by position, so
// reordering the names would put them in the wrong places of the panel.
constexpr std::array<std::string_view, 9> kSkinPieces = {"skin_tl", "skin_t",  "skin_tr", "skin_l", "skin_c",
                                                         "skin_r",  "skin_bl", "skin_b",  "skin_br"};

}  // namespace

// Loads the pieces through texture(), so a successful check leaves all nine decoded for the first
// panel. The answer is worked out on every call; after a success that costs only map lookups.
bool Theme::panels_possible() {
    if (!has_textures_ || !options_.decode_images) return false;
    for (std::string_view name : kSkinPieces)
        if (!texture(name)) return false;
    return true;
}

SharedImage Theme::nine_slice(int width, int height, int border) {
    if (!has_textures_ || width < 1 || height < 1) return nullptr;
    // Everything that changes the pixels has to be part of the key; otherwise a panel cut with
    // another border would be returned for this one.
    const std::string key = size_key("nine", {std::to_string(width), std::to_string(height), std::to_string(border)});
    return composite(key, [&]() -> std::optional<RgbaImage> {
        const auto& names = kSkinPieces;
        // The composer receives plain pointers, and these shared owners keep the pixels alive
        // until it is done.
        std::array<SharedImage, 9> held;
        SkinPieces pieces{};
        for (std::size_t i = 0; i < names.size(); ++i) {
            held[i] = texture(names[i]);
            // One missing piece gives up the whole panel; a partly skinned one is never made.
            if (!held[i]) return std::nullopt;
            pieces[i] = held[i].get();
        }
        return compose_nine_slice(pieces, width, height, border);
    });
}

// Picks the texture first and only then looks in the cache, so without a texture nothing is looked
// up or composed.
SharedImage Theme::button_image(std::string_view state, int width, int height) {
    if (width < 1 || height < 1) return nullptr;
    std::string_view key = "button";
    if (state == "hover") key = "button_hover";
    else if (state == "pressed") key = "button_pressed";
    else if (state == "disabled") key = "button_disabled";
    SharedImage source = texture(key);
    if (!source) return nullptr;
    // The key holds the state as the caller spelled it, for example "button:hover:200:34". An
    // unknown state draws the normal texture but gets an entry of its own.
    const std::string cache_key = size_key("button", {std::string(state), std::to_string(width), std::to_string(height)});
    return composite(cache_key, [&] { return compose_three_part(*source, width, height); });
}

// Scales anew on each call, so a caller that repaints often should keep the result. The sizes are
// not checked here; a resize that yields nothing gives a null image.
SharedImage Theme::tab_image(bool active, int width, int height) {
    SharedImage source = texture(active ? "tab_active" : "tab_inactive");
    if (!source) return nullptr;
    auto scaled = resize_rgba(*source, width, height, Resample::bicubic);
    if (!scaled) return nullptr;
    return std::make_shared<const RgbaImage>(std::move(*scaled));
}

// Both images or neither, so a caller never draws a fill without its background. The fill is the
// very image held in the texture map, not a copy.
std::pair<SharedImage, SharedImage> Theme::bar_images(int width, int height) {
    SharedImage back = texture("bar_back");
    SharedImage fill = texture("bar_fill");
    if (!back || !fill) return {nullptr, nullptr};
    auto scaled = resize_rgba(*back, width, height, Resample::bicubic);
    if (!scaled) return {nullptr, nullptr};
    return {std::make_shared<const RgbaImage>(std::move(*scaled)), fill};
}

// The key alone decides a hit, before the image is looked at. A key must therefore name both
// content and size, or a resized widget would keep getting its old pixmap.
QPixmap Theme::photo(const SharedImage& image, const std::string& cache_key) {
    if (!cache_key.empty())
        if (auto cached = photos_.get(cache_key)) return *cached;
    if (!image || image->empty() || !options_.decode_images) return {};
    // The QImage only borrows the pixels; fromImage() copies them.
    const QImage view(image->pixels.data(), image->width, image->height, image->width * 4, QImage::Format_RGBA8888);
    QPixmap pixmap = QPixmap::fromImage(view);
    if (pixmap.isNull()) return {};
    // Reached only with a usable pixmap, so a failed conversion is not remembered and can succeed
    // later.
    if (!cache_key.empty()) photos_.put(cache_key, pixmap);
    return pixmap;
}

// Builds the sheet rule by rule from the palette. Only the font sizes follow the display scale;
// widths, paddings and borders are fixed pixel values. Within each rule the markers are numbered
// by argument position, so adding a colour in the middle means renumbering the text.
QString Theme::style_sheet() const {
    auto c = [](ColorRole role) { return color_name(role); };
    const QString small = font_css(font(FontRole::small));
    const QString body = font_css(font(FontRole::body));
    QString sheet;
    // The QFrame rule must come first: labels, item views and text edits derive from QFrame, and
    // among rules of equal weight the later one wins. Moved to the end, it would paint over their
    // backgrounds.
    sheet += QStringLiteral("QFrame { background-color: %1; }\n").arg(c(ColorRole::bg));
    sheet += QStringLiteral("QLabel { background-color: %1; color: %2; }\n").arg(c(ColorRole::bg), c(ColorRole::text));
    sheet += QStringLiteral(
                 "QTableView, QTreeView, QListView { background-color: %1; alternate-background-color: %2; color: %3;"
                 " border: 1px solid %4; gridline-color: %4; selection-background-color: %5; selection-color: %3; %6 }\n")
                 .arg(c(ColorRole::input_bg), c(ColorRole::bg_alt), c(ColorRole::text), c(ColorRole::border),
                      c(ColorRole::select), small);
    // The right border in the window's background colour acts as the gap between neighbouring
    // header cells.
    sheet += QStringLiteral(
                 "QHeaderView::section { background-color: %1; color: %2; border: none; border-right: 1px solid %3;"
                 " padding: 3px 6px; %4 }\n"
                 "QHeaderView::section:hover { background-color: %5; }\n")
                 .arg(c(ColorRole::panel_hi), c(ColorRole::gold), c(ColorRole::bg), small, c(ColorRole::panel));
    // The 14px margins at both ends make room for the line buttons, which are placed in them by
    // the margin origin. The arrows need no image file: each is an empty box with one coloured
    // border side, the bottom one for the arrow pointing up.
    sheet += QStringLiteral(
                 "QScrollBar { background-color: %1; border: 1px solid %2; }\n"
                 "QScrollBar:vertical { width: 14px; margin: 14px 0 14px 0; }\n"
                 "QScrollBar:horizontal { height: 14px; margin: 0 14px 0 14px; }\n"
                 "QScrollBar::handle { background-color: %3; border: 1px solid %2; }\n"
                 "QScrollBar::handle:vertical { min-height: 24px; }\n"
                 "QScrollBar::handle:horizontal { min-width: 24px; }\n"
                 "QScrollBar::add-line, QScrollBar::sub-line { background-color: %3; border: 1px solid %2;"
                 " subcontrol-origin: margin; }\n"
                 "QScrollBar::add-line:vertical { height: 13px; subcontrol-position: bottom; }\n"
                 "QScrollBar::sub-line:vertical { height: 13px; subcontrol-position: top; }\n"
                 "QScrollBar::add-line:horizontal { width: 13px; subcontrol-position: right; }\n"
                 "QScrollBar::sub-line:horizontal { width: 13px; subcontrol-position: left; }\n"
                 "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
                 "QScrollBar::up-arrow { width: 0; height: 0; border: 4px solid transparent; border-bottom: 5px solid %4; }\n"
                 "QScrollBar::down-arrow { width: 0; height: 0; border: 4px solid transparent; border-top: 5px solid %4; }\n"
                 "QScrollBar::left-arrow { width: 0; height: 0; border: 4px solid transparent; border-right: 5px solid %4; }\n"
                 "QScrollBar::right-arrow { width: 0; height: 0; border: 4px solid transparent; border-left: 5px solid %4; }\n")
                 .arg(c(ColorRole::bg), c(ColorRole::border), c(ColorRole::panel), c(ColorRole::gold_dim));
    sheet += QStringLiteral(
                 "QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox { background-color: %1; color: %2;"
                 " border: 1px solid %3; selection-background-color: %4; selection-color: %2; %5 }\n")
                 .arg(c(ColorRole::input_bg), c(ColorRole::text), c(ColorRole::border), c(ColorRole::select), body);
    // The right padding of 22px keeps the text clear of the 18px drop-down. The popup list is a
    // widget of its own, so it gets its colours and font again.
    sheet += QStringLiteral(
                 "QComboBox { background-color: %1; color: %2; border: 1px solid %3; padding: 2px 22px 2px 6px; %4 }\n"
                 // The drop-down and its arrow belong to the sheet too, so
                 // that every box shows them however late it was built.
                 "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 18px;"
                 " border: none; border-left: 1px solid %3; }\n"
                 "QComboBox::down-arrow { width: 0; height: 0; border: 4px solid transparent; border-top: 5px solid %7;"
                 " margin-top: 4px; }\n"
                 "QComboBox QAbstractItemView { background-color: %5; color: %2; selection-background-color: %6;"
                 " selection-color: %2; border: 1px solid %3; %4 }\n")
                 .arg(c(ColorRole::input_bg), c(ColorRole::text), c(ColorRole::border), body, c(ColorRole::panel),
                      c(ColorRole::crimson), c(ColorRole::gold));
    sheet += QStringLiteral(
                 "QProgressBar { background-color: %1; border: 1px solid %2; color: %3; text-align: center; }\n"
                 "QProgressBar::chunk { background-color: %4; }\n")
                 .arg(c(ColorRole::input_bg), c(ColorRole::border), c(ColorRole::text), c(ColorRole::crimson));
    sheet += QStringLiteral("QCheckBox, QRadioButton { color: %1; background: transparent; spacing: 6px; %2 }\n")
                 .arg(c(ColorRole::text), body);
    // Both states of every indicator are drawn by the sheet: an empty box (or
    // ring) with a gold edge when unticked, filled with gold when ticked.
    sheet += QStringLiteral(
                 "QCheckBox::indicator, QRadioButton::indicator { width: 12px; height: 12px;"
                 " border: 1px solid %1; background-color: %2; }\n"
                 "QRadioButton::indicator { border-radius: 7px; }\n"
                 "QCheckBox::indicator:hover, QRadioButton::indicator:hover { border-color: %3; }\n"
                 "QCheckBox::indicator:checked { background-color: %3; border-color: %3; }\n"
                 "QRadioButton::indicator:checked { border-color: %3; background-color: qradialgradient(cx: 0.5, cy: 0.5,"
                 " radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %3, stop: 0.55 %3, stop: 0.65 %2, stop: 1 %2); }\n"
                 "QCheckBox::indicator:disabled, QRadioButton::indicator:disabled { border-color: %4; }\n"
                 "QCheckBox::indicator:checked:disabled { background-color: %4; }\n")
                 .arg(c(ColorRole::gold_dim), c(ColorRole::input_bg), c(ColorRole::gold), c(ColorRole::muted));
    sheet += QStringLiteral("QToolTip { background-color: %1; color: %2; border: 1px solid %3; }\n")
                 .arg(c(ColorRole::panel), c(ColorRole::text), c(ColorRole::border));
    return sheet;
}

// Needs a living QApplication and may be called again, for instance with a theme of another scale:
// style, palette, font and sheet are replaced, and the row filter is reused. The style goes first
// because switching it can reset the palette.
void Theme::style_widgets(QApplication& app) const {
    // The application takes ownership of the style. If Fusion cannot be created, the current style
    // stays and the colours are still applied.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
    QPalette pal;
    pal.setColor(QPalette::Window, color(ColorRole::bg));
    pal.setColor(QPalette::WindowText, color(ColorRole::text));
    pal.setColor(QPalette::Base, color(ColorRole::input_bg));
    pal.setColor(QPalette::AlternateBase, color(ColorRole::bg_alt));
    pal.setColor(QPalette::Text, color(ColorRole::text));
    pal.setColor(QPalette::PlaceholderText, color(ColorRole::text_dim));
    pal.setColor(QPalette::Button, color(ColorRole::panel));
    pal.setColor(QPalette::ButtonText, color(ColorRole::text));
    pal.setColor(QPalette::Highlight, color(ColorRole::select));
    pal.setColor(QPalette::HighlightedText, color(ColorRole::text));
    pal.setColor(QPalette::ToolTipBase, color(ColorRole::panel));
    pal.setColor(QPalette::ToolTipText, color(ColorRole::text));
    pal.setColor(QPalette::Light, color(ColorRole::panel_hi));
    pal.setColor(QPalette::Mid, color(ColorRole::border));
    pal.setColor(QPalette::Dark, color(ColorRole::bg));
    // Setting a colour without a group fills all groups, so the disabled colours must come after
    // the general ones or they would be overwritten.
    pal.setColor(QPalette::Disabled, QPalette::Text, color(ColorRole::muted));
    pal.setColor(QPalette::Disabled, QPalette::WindowText, color(ColorRole::muted));
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, color(ColorRole::muted));
    app.setPalette(pal);
    app.setFont(qfont(FontRole::body));
    app.setStyleSheet(style_sheet());
    // Only direct children are searched, which is enough because the filter is created with the
    // application as its parent. That parent also deletes it.
    auto* polisher = dynamic_cast<TableRowPolisher*>(
        app.findChild<QObject*>(QString::fromLatin1(TableRowPolisher::NAME), Qt::FindDirectChildrenOnly));
    // A second filter would handle each polish event twice, with the older one still carrying the
    // old height, so an existing one is only updated. It stores the number, not the theme, and may
    // outlive this object.
    if (polisher == nullptr) {
        polisher = new TableRowPolisher(&app, table_row_height());
        app.installEventFilter(polisher);
    } else {
        polisher->set_row_height(table_row_height());
    }
}

// The font can be set on the widget because the window-wide QFrame and QLabel rules name none;
// colours have to go through a sheet to beat those rules. name() writes #rrggbb, so any
// transparency in the given colours is lost.
void Theme::style_label(QLabel& label, FontRole font_role, const QColor& text, const QColor& background) const {
    label.setFont(qfont(font_role));
    label.setStyleSheet(QStringLiteral("QLabel { color: %1; background-color: %2; border: none; }")
                            .arg(text.name(), background.isValid() ? background.name() : QStringLiteral("transparent")));
}

void Theme::make_root_dpi_aware() {
    // Qt 6 is per-monitor DPI aware on every platform; what remains is to keep
    // fractional scale factors exact.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

// 144 dpi gives 1.5; 72 dpi would give 0.75 and is raised to 1.0; 288 dpi would give 3.0 and is
// cut to 2.5. Zero, negative and non-finite readings are sorted out first, since clamp cannot
// repair a NaN.
double Theme::scale_for_dpi(double dpi) {
    if (!std::isfinite(dpi) || dpi <= 0) return 1.0;
    return std::clamp(dpi / 96.0, 1.0, 2.5);
}

// Falls back in steps: the widget's screen, then the primary screen, then 1.0. A null root is
// allowed.
double Theme::detect_scale(const QWidget* root) {
    const QScreen* screen = root != nullptr ? root->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return 1.0;
    // Logical DPI: Qt already applies the device pixel ratio on its own.
    return scale_for_dpi(screen->logicalDotsPerInch());
}

}  // namespace helmdeck
