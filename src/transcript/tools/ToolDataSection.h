#pragma once

#include "engine/ToolInvocation.h"

#include <QWidget>

#include <optional>

class QLabel;
class ToolDataText;

// A titled box of monospaced text: a call's "Parameters", "Result" or "Error". Lines never wrap; the
// box scrolls sideways and grows with its lines. The language tag is carried, not shown.
class ToolDataSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolDataSection)

public:
    // The outcome section of a call: "Error" when it has an error text (even empty), else "Result"
    // when it has output, else none.
    struct Outcome
    {
        QString title;
        QString text;
        bool isError = false;
    };
    static std::optional<Outcome> outcome(const ToolInvocation& invocation);

    ToolDataSection(const QString& title, const QString& text, const QString& language, bool isError,
                    QWidget* parent = nullptr);

    QString title() const;
    QString text() const;
    QString language() const { return m_language; }
    bool isError() const { return m_isError; }
    void setContent(const QString& title, const QString& text, bool isError);
    ToolDataText* textView() const { return m_text; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_title;
    QWidget* m_box;
    ToolDataText* m_text;
    QString m_language;
    bool m_isError;
};
