#pragma once

#include <QString>
#include <QWidget>

#include "bitmap32_list.h"
#include "file_dialog.h"
#include "paint_box32.h"
#include "subtitle_strip.h"

class QLabel;
class QPushButton;
class QScrollArea;
class TAboutForm;
class TSubtitlesPanel;

// Window caption, application title and the About dialog's title.
inline constexpr char FramewickTitle[] = "Gravemoor MDEC Subtitle Converter";

// Framewick's one window: shows a subtitle strip, exports it as a BMP and
// writes an edited BMP of the same size back into the strip file.
class TMainForm : public QWidget {
    Q_OBJECT
  public:
    // With a `strip`, the window opens with it as Open would open it; one
    // that cannot be read gets Open's error box, and the window starts as
    // without.
    explicit TMainForm(const QString& strip = QString(), QWidget* parent = nullptr);

    QPushButton* Button1;
    TFileDialog OpenDialog1;
    // Holds SubsPaintBox; scrolls a strip taller than the area.
    QScrollArea* SubsScrollBox;
    TPaintBox32* SubsPaintBox;
    QPushButton* Button2;
    TFileDialog SaveDialog1;
    QPushButton* Button3;
    TFileDialog OpenDialog2;
    TBitmap32List Bitmap32List1;
    QPushButton* Button4;
    // "Subtitles": the panel that draws typed lines into the strip.
    QPushButton* Button5;
    TSubtitlesPanel* Subtitles = nullptr;
    // What the last Import wrote, under the buttons.
    QLabel* StatusLabel;

    TSubsSize SubsSize;
    // The strip on show; names a file only once it has been read.
    QString SubsFileName;
    // The About dialog, created by the program after this window.
    TAboutForm* AboutForm = nullptr;

    void FormCreate();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();

    // Shows the strip file `FileName` and makes it the one Import writes,
    // as a completed Open does.
    void OpenStrip(const QString& FileName);
    // FileName, or for a CD image the strip in it the user chooses
    // ("IMAGE:PATH"); empty when cancelled.
    QString ChooseStripIn(const QString& FileName);

    // Reads the strip file into the paint box. Nothing changes if it fails.
    void OpenSubs(const QString& FileName);
    // Shows the strip `zoom` times its size (1 to 3), by nearest neighbour,
    // the row and column at the area's top left kept there.
    void SetZoom(int zoom);
    int Zoom() const { return SubsPaintBox->Scale(); }
    // Writes the picture file `FileName` over the whole rows of the strip
    // file SubsFileName after a size check, a check that the file may be
    // written and a confirmation, then reads the strip back. Bytes after the
    // last whole row stay.
    void WriteSubs(const QString& FileName);

  private:
    // Ctrl++, Ctrl+- and Ctrl+0.
    void SetUpZoomKeys();
    // The title names the strip on show.
    void ShowStripInTitle();
    // The status line says `text`, broken where a path may break.
    void ShowStatus(const QString& text);
    // Says so when the strip on show has no rows, as there is nothing to
    // export and no picture can match it.
    bool StripHasRows();
};
