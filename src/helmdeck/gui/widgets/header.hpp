#pragma once
// The header bar across the top of the window: the compass picture, the
// program name and subtitle, and at the right the version, the health of the
// quest-data sources and the time of the last online check.

#include <filesystem>
#include <optional>
#include <string>

#include <QWidget>

class QLabel;

namespace helmdeck {

class Theme;
class Translator;

struct HeaderInfo {
    // The header's own picture ("wayloft_compass_original.png" of the theme
    // asset folder); the theme's compass texture stands in when it is missing.
    std::filesystem::path compass_png;
    QString version;  // shown as "v" + version
};

class Header : public QWidget {
    Q_OBJECT
public:
    Header(QWidget* parent, Theme& theme, const Translator& tr, const HeaderInfo& info);

    // Store the values and relabel.
    void set_health(int usable, int total, int unsupported = 0, const std::string& scope = "remote");
    void set_last_refresh(const std::optional<std::string>& stamp);
    // Re-reads every translated text.
    void relabel();

    // Side of the square the compass is fitted into: 52 x scale rounded half
    // to even, at least 40.
    static int compass_side(double scale);

    QLabel* compass_label() const { return compass_; }
    bool has_compass() const;
    QLabel* title_label() const { return title_; }
    QLabel* subtitle_label() const { return subtitle_; }
    QLabel* version_label() const { return version_; }
    QLabel* health_label() const { return health_; }
    QLabel* last_check_label() const { return last_check_; }
    QColor health_color() const { return health_color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load_compass(const std::filesystem::path& picture);

    Theme& theme_;
    const Translator& tr_;
    QLabel* compass_;
    QLabel* title_;
    QLabel* subtitle_;
    QLabel* version_;
    QLabel* health_;
    QLabel* last_check_;
    QColor health_color_;
    int usable_ = 0;
    int total_ = 0;
    int unsupported_ = 0;
    std::string scope_ = "remote";
    std::optional<std::string> stamp_;
};

}  // namespace helmdeck
