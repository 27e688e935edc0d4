#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

class QWidget;

// Deletes widgets a slice of an event-loop turn at a time. A widget handed over is hidden at once
// (its focus going to the nearest control around it that takes the focus, never to the next row,
// which would scroll the view around it) and deleted on
// a later turn, so letting go of many rows together never freezes the window. A widget whose parent
// deletes it first is simply skipped. Whatever is left when the deleter goes is deleted then.
class SliceDeleter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SliceDeleter)

public:
    static constexpr qint64 sliceNs = 3'000'000;

    explicit SliceDeleter(QObject* parent = nullptr);
    ~SliceDeleter() override;

    void retire(QWidget* widget);
    int pending() const { return int(m_widgets.size()); }
    // Deletes the next slice now (what the timer runs).
    void deleteSlice();

private:
    QVector<QPointer<QWidget>> m_widgets;
    QTimer m_timer;
};
