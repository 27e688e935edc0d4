#pragma once

#include <QString>

#include <functional>
#include <vector>

class EditableTextFilePreview;
class FilePreview;
class QByteArray;
class QWidget;

// What every sheet of the gallery shares: where the pictures go and how one is taken. A view area adds
// its sheets in a file of its own with a static `Gallery::Sheet` registration, so the areas never edit
// each other's code.
namespace Gallery {

void setOutputFolder(const QString& folder);
void setSuffix(const QString& suffix);

// Renders `w` to "<name><suffix>.png" in the output folder at the given device pixel ratio.
void save(QWidget* w, const QString& name, qreal dpr = 2.0);
// Sends an enter event, so hover styles show.
void hover(QWidget* w);

// Writes `bytes` over the file at `path`, making its folder first.
void writeFile(const QString& path, const QByteArray& bytes);
// The editable text view the preview pane shows, if it shows one.
EditableTextFilePreview* editableOf(FilePreview& pane);

// Sheets run once per appearance (light, then dark), after the shared components.
std::vector<std::function<void()>>& sheets();

struct Sheet
{
    explicit Sheet(std::function<void()> render) { sheets().push_back(std::move(render)); }
};

} // namespace Gallery
