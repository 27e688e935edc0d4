#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QWidget;

// Where a control sits in a screen's widget tree, kept across the screen being made afresh (the panes
// are rebuilt when the window comes back from the settings): each step down names the child by its
// class, object name and place among its like siblings, so the same code building the same screen
// finds the same control again.
class FocusPath final
{
public:
    FocusPath() = default;
    // The path from `root` down to `widget`; empty when `widget` is not inside `root`.
    static FocusPath of(const QWidget* root, const QWidget* widget);

    bool isEmpty() const { return m_steps.isEmpty(); }
    // The control at the path under `root` when it still takes Tab; else the nearest Tab stop: the
    // first one in reading order under the deepest widget of the path still there, going up a level at
    // a time. None when nothing under `root` takes Tab.
    QWidget* resolve(QWidget* root) const;

private:
    struct Step
    {
        QByteArray className;
        QString objectName;
        int index = 0;
    };

    QList<Step> m_steps;
};
