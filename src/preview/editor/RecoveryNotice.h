#pragma once

#include <QDateTime>
#include <QWidget>

class QLabel;
class QToolButton;

// The bar across the top of a text file's view when edits of it were kept as the application was
// ended (a recovery copy): "Restore unsaved edits from <time>" and "Discard", and, when the file
// changed on disk since those edits were made, a line that says so; when the kept edits cannot be read
// back whole, a line that says that instead and where the copy lies. It only offers; the view acts.
class RecoveryNotice final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecoveryNotice)

public:
    explicit RecoveryNotice(QWidget* parent = nullptr);

    // Shows the offer for edits kept at `savedAt`.
    void offer(const QDateTime& savedAt, bool fileChangedSince);
    // The offered edits could not be read back when they were to be restored: only Discard is left,
    // and the line says where the copy lies, for whoever wants to look at what it holds.
    void showUnreadable(const QString& copyPath);
    // The edits kept at `savedAt` are cut short in their copy at `copyPath`: never restored in part,
    // only Discard is offered, and the copy stays where it is until then.
    void showIncomplete(const QDateTime& savedAt, const QString& copyPath);
    // "14:32" for today, the date and time for another day, in the user's locale.
    static QString timeText(const QDateTime& savedAt, const QDateTime& now);

    QToolButton* restoreButton() const { return m_restore; }
    QToolButton* discardButton() const { return m_discard; }
    QLabel* changedLabel() const { return m_changed; }

Q_SIGNALS:
    void restoreRequested();
    void discardRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitButtons();

    QToolButton* m_restore;
    QToolButton* m_discard;
    QLabel* m_changed;
};
