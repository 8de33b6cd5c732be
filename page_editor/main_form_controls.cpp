#include <QLabel>
#include <QPushButton>

#include "MainUnit.h"
#include "form_style.h"
#include "main_form_layout.h"
#include "page_bar.h"
#include "page_renderer.h"
#include "page_text_box.h"

// The window's controls as they stand, apart from what they do.

namespace {

namespace layout = glyphane_layout;
using grave::ui::makeButton;

TPaintBox32* makePaintBox(QWidget* parent, const QRect& place) {
    auto* box = new TPaintBox32(parent);
    box->setGeometry(place);
    box->setFocusPolicy(Qt::NoFocus);
    box->Buffer().SetSize(grave::kPreviewWidth, grave::kPreviewHeight);
    box->Buffer().Clear(clBlack32);
    return box;
}

}  // namespace

void TMainForm::createControls() {
    setWindowTitle(QString::fromLatin1(GlyphaneTitle));
    setFont(grave::ui::formFont());
    setFixedSize(layout::Form);

    Label1 = new QLabel(QStringLiteral("Page: 1"), this);
    Label1->move(layout::Label1);
    Label1->adjustSize();
    PreviewBox = makePaintBox(this, layout::PreviewBox);
    Button5 = makeButton(this, "Save BMP", layout::Button5);
    SrcFileBox = makePaintBox(this, layout::SrcFileBox);
    // A click on the archive's page makes Ctrl+Z there the archive's undo.
    SrcFileBox->setFocusPolicy(Qt::ClickFocus);
    Button7 = makeButton(this, "Export BMP", layout::Button7);
    Button8 = makeButton(this, "Export TIM", layout::Button8);
    ScrollBar1 = new PageBar(grave::kPageCount, this);
    ScrollBar1->setGeometry(layout::ScrollBar1);
    Memo1 = new PageTextBox(this);
    Memo1->setGeometry(layout::Memo1);
    QFont memoFont(QStringLiteral("Liberation Sans"));
    memoFont.setPixelSize(16);
    Memo1->setFont(memoFont);
    Button1 = makeButton(this, "Save Text", layout::Button1);
    Button2 = makeButton(this, "Load Text", layout::Button2);
    Button3 = makeButton(this, ">", layout::Button3);
    Button4 = makeButton(this, "Import TIM", layout::Button4);
    Button6 = makeButton(this, "Import BMP", layout::Button6);
    Button9 = makeButton(this, "?", layout::Button9);

    QWidget* const tabOrder[] = {PreviewBox, Button5, SrcFileBox, Button7, Button8,
                                 ScrollBar1, Memo1,   Button1,    Button2, Button3,
                                 Button4,    Button6, Button9};
    for (std::size_t i = 0; i + 1 < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);
}
