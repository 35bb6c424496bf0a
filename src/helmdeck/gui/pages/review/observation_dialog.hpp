#pragma once
// The consent dialog of a community observation: shows exactly the payload
// that an export writes, the opt-in check box (stored at every export), and
// exports through the outbox. A refusal keeps the dialog and its payload on
// screen with the code; a success closes it and names the file. Window
// thread only.

#include <functional>

#include <QDialog>

#include "helmdeck/community/observation_outbox.hpp"

class QCheckBox;
class QPlainTextEdit;

namespace helmdeck {

class PageHost;
class ThemedButton;

struct ObservationServices {
    // The stored opt-in, and storing it (the settings are saved at once).
    std::function<bool()> optin;
    std::function<void(bool optin)> store_optin;
    // The hub's outbox; throws CommunityError or IoError.
    std::function<ExportReceipt(const OrderedJson& obs, bool optin)> submit;
};

class ObservationDialog : public QDialog {
    Q_OBJECT
public:
    ObservationDialog(QWidget* parent, PageHost& host, ObservationServices services, OrderedJson obs,
                      std::function<void(const ExportReceipt&)> on_exported = {});

    void export_observation();

    QPlainTextEdit* payload_box() const { return payload_; }
    QCheckBox* optin_box() const { return optin_; }
    ThemedButton* export_button() const { return export_; }
    ThemedButton* cancel_button() const { return cancel_; }
    bool exported() const { return exported_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Centred across the main window, a third of the way down.
    void showEvent(QShowEvent* event) override;

private:
    PageHost& host_;
    ObservationServices services_;
    OrderedJson obs_;
    std::function<void(const ExportReceipt&)> on_exported_;
    QPlainTextEdit* payload_ = nullptr;
    QCheckBox* optin_ = nullptr;
    ThemedButton* export_ = nullptr;
    ThemedButton* cancel_ = nullptr;
    bool exported_ = false;
};

}  // namespace helmdeck
