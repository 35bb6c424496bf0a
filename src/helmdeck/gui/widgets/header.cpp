/*
 * Builds the top bar from labels and paints its background and border. The constructor sets up the
 * fixed texts, the layout and the compass, while the health and last-check labels have no text
 * until set_health, set_last_refresh or relabel runs. Both setters store their values and go
 * through relabel, which rebuilds the translated texts from the stored fields, so it can also be
 * called alone when the translations change. The compass goes from a picture file or theme texture
 * through a square resize to a theme pixmap keyed by its size.
 */
#include "helmdeck/gui/widgets/header.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include <QImage>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "helmdeck/support/image/image_stretch.hpp"
#include "helmdeck/gui/theme/theme.hpp"
#include "helmdeck/gui/theme/theme_text.hpp"

namespace helmdeck {
namespace {

const char* const kProgramName = "Wayloft Helmdeck";
const char* const kDash = "\u2014";

}  // namespace

Header::Header(QWidget* parent, Theme& theme, const Translator& tr, const HeaderInfo& info)
    : QWidget(parent), theme_(theme), tr_(tr) {
    compass_ = new QLabel(this);
    // The transparent background lets the colour filled in by paintEvent show around the picture.
    compass_->setStyleSheet(QStringLiteral("QLabel { background: transparent; border: none; }"));
    title_ = new QLabel(QString::fromUtf8(kProgramName), this);
    theme_.style_label(*title_, FontRole::title, color(ColorRole::gold));
    subtitle_ = new QLabel(this);
    theme_.style_label(*subtitle_, FontRole::subtitle, color(ColorRole::text_dim));
    version_ = new QLabel(QStringLiteral("v") + info.version, this);
    theme_.style_label(*version_, FontRole::small, color(ColorRole::muted));
    health_ = new QLabel(this);
    last_check_ = new QLabel(this);
    // Kept in a member as well as in the label's style, so health_color() can report it; relabel
    // must update both.
    health_color_ = color(ColorRole::text_dim);
    theme_.style_label(*health_, FontRole::small, health_color_);
    theme_.style_label(*last_check_, FontRole::small, color(ColorRole::text_dim));
    for (QLabel* label : {version_, health_, last_check_}) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(compass_, 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout();
    names->setSpacing(0);
    names->addStretch(1);
    names->addWidget(title_);
    names->addWidget(subtitle_);
    names->addStretch(1);
    row->addLayout(names);
    // This stretch takes the spare width and so pushes the facts to the right edge; the stretches
    // in the two columns centre their labels vertically.
    row->addStretch(1);
    auto* facts = new QVBoxLayout();
    facts->setSpacing(1);
    facts->addStretch(1);
    facts->addWidget(version_);
    facts->addWidget(health_);
    facts->addWidget(last_check_);
    facts->addStretch(1);
    row->addLayout(facts);

    subtitle_->setText(qtr(tr_, "app.subtitle"));
    load_compass(info.compass_png);
}

namespace {

// The header's own picture (a PNG of the package) through the toolkit's reader.
std::optional<RgbaImage> load_picture(const std::filesystem::path& file) {
    QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return std::nullopt;
    // This format fixes the byte order to R, G, B, A on every platform, which the plain row copy
    // below relies on.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    RgbaImage out(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.at(0, y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 4);
    return out;
}

}  // namespace

// For example, scale 1.125 gives 58.5, which rounds to the even 58, and scale 0.75 gives 39, which
// is raised to 40.
int Header::compass_side(double scale) { return std::max(40, round_half_even(52 * scale)); }

bool Header::has_compass() const { return !compass_->pixmap().isNull(); }

void Header::load_compass(const std::filesystem::path& picture) {
    // Hidden first, so that each early return below leaves no empty label taking up room in the
    // row.
    compass_->hide();
    if (!theme_.images_available()) return;
    const int side = compass_side(theme_.scale());
    const std::string key = "Header:compass:" + std::to_string(side);
    QPixmap shown = theme_.photo(nullptr, key);  // already fitted for this size
    if (shown.isNull()) {
        SharedImage source;
        std::error_code ec;
        if (!picture.empty() && std::filesystem::is_regular_file(picture, ec)) {
            // A regular file that cannot be decoded leaves source empty, and the label stays
            // hidden; the theme texture is used for an empty path or one that is not a regular
            // file.
            if (auto loaded = load_picture(picture)) source = std::make_shared<const RgbaImage>(std::move(*loaded));
        } else {
            source = theme_.texture("compass");
        }
        if (!source) return;
        // Fitted with the theme's own resampler: the window's first paint
        // does not wait for the picture library to start.
        auto fitted = stretch_to_square(*source, side);
        if (!fitted) return;
        shown = theme_.photo(std::make_shared<const RgbaImage>(std::move(*fitted)), key);
    }
    if (shown.isNull()) return;
    compass_->setPixmap(shown);
    compass_->setFixedSize(side, side);
    compass_->setAlignment(Qt::AlignCenter);
    compass_->show();
}

void Header::set_health(int usable, int total, int unsupported, const std::string& scope) {
    usable_ = usable;
    total_ = total;
    unsupported_ = unsupported;
    scope_ = scope;
    relabel();
}

void Header::set_last_refresh(const std::optional<std::string>& stamp) {
    stamp_ = stamp;
    relabel();
}

void Header::relabel() {
    subtitle_->setText(qtr(tr_, "app.subtitle"));
    QString health;
    // Covers the time before the first set_health as well, since total_ starts at 0.
    if (total_ <= 0) {
        health = qtr(tr_, "header.sources", {{"usable", kDash}, {"total", kDash}});
        health_color_ = color(ColorRole::text_dim);
    } else {
        const char* key = scope_ == "local" ? "header.sources.local" : "header.sources";
        health = qtr(tr_, key, {{"usable", usable_}, {"total", total_}});
        if (unsupported_ > 0) health += qtr(tr_, "header.sources.unsupported", {{"n", unsupported_}});
        // The threshold is an absolute count, not a share: 3 usable of 10 shows ok, 2 of 2 shows
        // warn.
        health_color_ = color(usable_ >= 3 ? ColorRole::ok : ColorRole::warn);
    }
    health_->setText(health);
    theme_.style_label(*health_, FontRole::small, health_color_);
    last_check_->setText(qtr(tr_, "header.lastcheck", {{"stamp", stamp_ ? *stamp_ : std::string(kDash)}}));
}

void Header::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), color(ColorRole::bg_alt));
    painter.setPen(color(ColorRole::border));
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size, so
    // it is shrunk by one to keep them inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace helmdeck
