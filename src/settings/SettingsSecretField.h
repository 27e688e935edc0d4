#pragma once

#include <QLineEdit>

// A masked single-line field for a provider key. It never shows its text in clear and offers no way
// to reveal it; input methods are told the text is sensitive, so nothing learns or suggests it.
class SettingsSecretField final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsSecretField)

public:
    explicit SettingsSecretField(const QString& placeholder, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
