#include "page_overview.h"

#include "bitmap_font.h"
#include "page_document.h"
#include "page_findings.h"
#include "page_renderer.h"

namespace grave {

QString pageStateText(PageState state) {
    switch (state) {
        case PageState::NoText:
            return QStringLiteral("no text");
        case PageState::NotInArchive:
            return QStringLiteral("text not yet in the archive");
        case PageState::InArchive:
            return QStringLiteral("in the archive");
    }
    return {};
}

PageOutcome pageOutcome(const PageArchive& archive, const BitmapFont& font, int page,
                        const QStringList& lines) {
    PageOutcome outcome;
    outcome.rendered = TBitmap32(kPageWidth, kPageHeight);
    outcome.rendered.Clear(clBlack32);
    renderPageText(lines, font, outcome.rendered);
    const QByteArray archived = archive.PageBytes(page);
    // A page without text is encoded all the same: the check counts its
    // palette's misses when told to look at it.
    QByteArray written = archived;
    outcome.misses = EncodePageBytes(outcome.rendered, written, PageBytesPalette(archived));
    if (lines.isEmpty()) {
        outcome.state = PageState::NoText;
        outcome.bytes = archived;
    } else {
        outcome.state = written == archived ? PageState::InArchive : PageState::NotInArchive;
        outcome.bytes = std::move(written);
    }
    return outcome;
}

QImage pagePicture(QByteArrayView pageBytes) {
    TBitmap32 image;
    DecodePageBytes(pageBytes, image);
    return image.ImageView().convertToFormat(QImage::Format_RGB32);
}

QString pageCountsText(const PageCounts& counts) {
    return QStringLiteral("%1 of %2 %3 text; %4 in the archive; %5 with findings")
        .arg(counts.withText)
        .arg(counts.pages)
        .arg(counts.pages == 1 ? QStringLiteral("page has") : QStringLiteral("pages have"))
        .arg(counts.inArchive)
        .arg(counts.withFindings);
}

QString findingKindText(FindingKind kind) {
    switch (kind) {
        case FindingKind::FileFault:
            return QStringLiteral("faults of the text file");
        case FindingKind::MissingGlyph:
            return QStringLiteral("characters the font lacks");
        case FindingKind::LineCut:
            return QStringLiteral("lines cut at the text area");
        case FindingKind::LastColumnLost:
            return QStringLiteral("right-aligned lines losing their last pixel column");
        case FindingKind::LinePastLast:
            return QStringLiteral("lines after the 12th");
        case FindingKind::PaletteMiss:
            return QStringLiteral("pages whose palette lacks colours of their text");
    }
    return {};
}

PageOverview::PageOverview(const PageDocument& document, QObject* parent)
    : QAbstractListModel(parent), document_(document) {}

const QStringList& PageOverview::linesOf(int page) const {
    return page == shownPage_ ? shownLines_ : document_.PageText(page);
}

PageOverview::Entry& PageOverview::entry(int page) const {
    Entry& e = entries_[std::size_t(page)];
    if (e.valid) return e;
    const PageArchive& archive = document_.PixStream();
    e.lines = linesOf(page);
    PageOutcome outcome = pageOutcome(archive, document_.Font(), page, e.lines);
    e.archived = archive.PageBytes(page);
    e.state = outcome.state;
    // What the findings list shows for the page, counted the same way.
    e.findings = e.lines.isEmpty() ? 0
                                   : int(checkBoxLines(page, e.lines, document_.Font(),
                                                       outcome.rendered, archive.Palette(page))
                                             .size());
    e.shown = std::move(outcome.bytes);
    e.picture = QImage();
    e.valid = true;
    ++computations_;
    return e;
}

void PageOverview::invalidate(int page) {
    Entry& e = entries_[std::size_t(page)];
    if (!e.valid) return;
    e.valid = false;
    const QModelIndex at = index(page);
    emit dataChanged(at, at);
}

void PageOverview::ShowLines(int page, const QStringList& lines) {
    shownPage_ = page;
    shownLines_ = lines;
    bool changed = false;
    for (int p = 0; p < kPageCount; ++p) {
        const Entry& e = entries_[std::size_t(p)];
        // Lists that share their data compare without looking at a line.
        if (!e.valid || e.lines == linesOf(p)) continue;
        invalidate(p);
        changed = true;
    }
    if (changed) emit CountsChanged();
}

void PageOverview::ArchiveRead() {
    if (!document_.HasArchive()) return;
    const PageArchive& archive = document_.PixStream();
    bool changed = false;
    for (int p = 0; p < kPageCount; ++p) {
        const Entry& e = entries_[std::size_t(p)];
        if (!e.valid || archive.HoldsPage(p, e.archived)) continue;
        invalidate(p);
        changed = true;
    }
    if (changed) emit CountsChanged();
}

PageState PageOverview::State(int page) const {
    return entry(page).state;
}

int PageOverview::FindingCount(int page) const {
    return entry(page).findings;
}

QImage PageOverview::Picture(int page) const {
    Entry& e = entry(page);
    if (e.picture.isNull()) {
        e.picture = pagePicture(e.shown);
        ++picturesMade_;
    }
    return e.picture;
}

PageCounts PageOverview::Counts() const {
    PageCounts counts;
    counts.pages = kPageCount;
    for (int p = 0; p < kPageCount; ++p) {
        const Entry& e = entry(p);
        if (e.state != PageState::NoText) ++counts.withText;
        if (e.state == PageState::InArchive) ++counts.inArchive;
        if (e.findings > 0) ++counts.withFindings;
    }
    return counts;
}

int PageOverview::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !document_.HasArchive() ? 0 : kPageCount;
}

QVariant PageOverview::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const int page = index.row();
    switch (role) {
        case Qt::DisplayRole:
            // As the window counts pages.
            return QStringLiteral("Page %1").arg(page + 1);
        case Qt::ToolTipRole: {
            const Entry& e = entry(page);
            QString tip = QStringLiteral("Page %1: %2").arg(page + 1).arg(pageStateText(e.state));
            if (e.findings > 0)
                tip += QStringLiteral("; %1 %2")
                           .arg(e.findings)
                           .arg(e.findings == 1 ? QStringLiteral("finding")
                                                : QStringLiteral("findings"));
            return tip;
        }
        case PageRole:
            return page;
        case StateRole:
            return int(State(page));
        case FindingCountRole:
            return FindingCount(page);
        case PictureRole:
        case Qt::DecorationRole:
            return Picture(page);
        default:
            return {};
    }
}

PageOverviewFilter::PageOverviewFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    setDynamicSortFilter(true);
}

void PageOverviewFilter::SetFilter(PageFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    invalidateRowsFilter();
}

bool PageOverviewFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    // All pages pass without a look at any of them.
    if (filter_ == PageFilter::All) return true;
    const QModelIndex at = sourceModel()->index(sourceRow, 0, sourceParent);
    if (filter_ == PageFilter::WithFindings)
        return at.data(PageOverview::FindingCountRole).toInt() > 0;
    return at.data(PageOverview::StateRole).toInt() == int(PageState::NotInArchive);
}

}  // namespace grave
