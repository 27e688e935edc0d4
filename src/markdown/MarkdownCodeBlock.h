#pragma once

#include "markdown/MarkdownTheme.h"

#include <QWidget>

#include <memory>

class MarkdownTextBlock;
class QLabel;
class QTextDocument;
class WheelForwardingHorizontalScrollView;

// A top-level code block of a rendered Markdown text: a rounded panel with the language above the code;
// long lines scroll sideways inside the block while vertical wheel movement goes on to the page.
class MarkdownCodeBlock : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MarkdownCodeBlock)

public:
    MarkdownCodeBlock(std::shared_ptr<QTextDocument> code, const QString& rawCode, const QString& language,
                      const MarkdownTheme& theme, QWidget* parent = nullptr);

    const QString& code() const { return m_code; }
    const QString& language() const { return m_language; }
    QLabel* header() const { return m_header; }
    WheelForwardingHorizontalScrollView* scrollView() const { return m_scroll; }
    MarkdownTextBlock* codeView() const { return m_view; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_code;
    QString m_language;
    MarkdownTheme m_theme;
    QLabel* m_header = nullptr;
    MarkdownTextBlock* m_view = nullptr;
    WheelForwardingHorizontalScrollView* m_scroll = nullptr;
};
