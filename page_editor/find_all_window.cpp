#include "find_all_window.h"

#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Pages searched between two looks at the event queue: the first rows
// show at once, and the window never stops answering.
constexpr int kPagesAtOnce = 8;

enum Role { PageRole = Qt::UserRole, LineRole, StartRole, LengthRole };

}  // namespace

FindAllWindow::FindAllWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setWindowTitle(QStringLiteral("Find in all pages"));
    Summary = new QLabel(this);
    List = new QTreeWidget(this);
    List->setColumnCount(3);
    List->setHeaderLabels({QStringLiteral("Page"), QStringLiteral("Line"), QStringLiteral("Text")});
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    List->header()->setStretchLastSection(true);
    List->setColumnWidth(0, 50);
    List->setColumnWidth(1, 45);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Summary);
    layout->addWidget(List);
    resize(560, 420);
    timer_ = new QTimer(this);
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] { searchSome(kPagesAtOnce); });
    const auto choose = [this](QTreeWidgetItem* item) {
        if (item) emit MatchChosen(MatchOf(item));
    };
    connect(List, &QTreeWidget::itemClicked, this, choose);
    connect(List, &QTreeWidget::itemActivated, this, choose);
}

void FindAllWindow::Search(std::shared_ptr<const grave::TextSearch> search,
                           const grave::PageTexts& texts) {
    search_ = std::move(search);
    texts_ = texts;
    List->clear();
    count_ = 0;
    nextPage_ = 0;
    showSummary();
    timer_->start();
}

bool FindAllWindow::Filling() const {
    return nextPage_ < grave::kPageCount;
}

void FindAllWindow::FinishNow() {
    searchSome(grave::kPageCount);
}

grave::TextMatch FindAllWindow::MatchOf(const QTreeWidgetItem* item) const {
    grave::TextMatch match;
    match.page = item->data(0, PageRole).toInt();
    match.line = item->data(0, LineRole).toInt();
    match.start = item->data(0, StartRole).toLongLong();
    match.length = item->data(0, LengthRole).toLongLong();
    return match;
}

void FindAllWindow::searchSome(int pages) {
    const int end = std::min(grave::kPageCount, nextPage_ + pages);
    QList<QTreeWidgetItem*> rows;
    for (; nextPage_ < end; ++nextPage_) {
        const QStringList& lines = texts_[std::size_t(nextPage_)];
        for (const grave::TextMatch& match : search_->InPage(lines, nextPage_)) {
            auto* row = new QTreeWidgetItem({QString::number(match.page + 1),
                                             QString::number(match.line + 1), lines[match.line]});
            row->setData(0, PageRole, match.page);
            row->setData(0, LineRole, match.line);
            row->setData(0, StartRole, qlonglong(match.start));
            row->setData(0, LengthRole, qlonglong(match.length));
            row->setToolTip(2, lines[match.line].mid(match.start, match.length));
            rows.append(row);
        }
    }
    count_ += rows.size();
    List->addTopLevelItems(rows);
    if (!Filling()) timer_->stop();
    showSummary();
}

void FindAllWindow::showSummary() {
    const QString pattern = search_ ? search_->Pattern() : QString();
    const QString matches =
        count_ == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count_);
    Summary->setText(Filling() ? QStringLiteral("\"%1\": %2 so far, searching page %3 of %4")
                                     .arg(pattern, matches)
                                     .arg(nextPage_ + 1)
                                     .arg(grave::kPageCount)
                               : QStringLiteral("\"%1\": %2").arg(pattern, matches));
}
