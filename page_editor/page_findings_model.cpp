#include "page_findings_model.h"

#include <QColor>

#include "page_findings.h"

namespace {

QColor kindColour(grave::FindingKind kind) {
    switch (kind) {
        case grave::FindingKind::MissingGlyph:
            return QColor(0xD0, 0x20, 0x20);
        case grave::FindingKind::LineCut:
        case grave::FindingKind::LastColumnLost:
            return QColor(0xE0, 0x90, 0x30);
        case grave::FindingKind::LinePastLast:
            return QColor(0x90, 0x90, 0x90);
        case grave::FindingKind::UnknownWord:
            return QColor(0x20, 0x60, 0xD0);
        case grave::FindingKind::ConflictLine:
            return QColor(0xC0, 0x00, 0x60);
        case grave::FindingKind::PaletteMiss:
        case grave::FindingKind::FileFault:
            break;
    }
    return QColor(0x80, 0x40, 0xC0);
}

}  // namespace

bool PageFindingsModel::setFindings(const grave::PageFindings& page) {
    std::vector<grave::Finding> findings = page.all();
    if (grave::sameFindings(findings, findings_)) return false;
    const auto sameRow = [&](std::size_t i) {
        return findings[i].line == findings_[i].line && findings[i].message == findings_[i].message;
    };
    bool sameRows = findings.size() == findings_.size() && !findings.empty();
    for (std::size_t i = 0; sameRows && i < findings.size(); ++i) sameRows = sameRow(i);
    // A row whose words change may take another height.
    if (!sameRows) {
        beginResetModel();
        findings_ = std::move(findings);
        endResetModel();
        return true;
    }
    // Typing mostly moves a finding along its line: the rows read the same.
    findings_ = std::move(findings);
    return true;
}

int PageFindingsModel::firstRow() const {
    // Unknown words come last: the first finding says whether there is a loss.
    return findings_.empty() || findings_.front().kind == grave::FindingKind::UnknownWord ? 1 : 0;
}

const grave::Finding* PageFindingsModel::findingAt(int row) const {
    const int index = row - firstRow();
    if (index < 0 || std::size_t(index) >= findings_.size()) return nullptr;
    return &findings_[std::size_t(index)];
}

int PageFindingsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return firstRow() + int(findings_.size());
}

QVariant PageFindingsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const grave::Finding* finding = findingAt(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            return finding ? grave::findingRowText(*finding) : grave::noLossesText();
        case Qt::DecorationRole:
            return finding ? QVariant(kindColour(finding->kind)) : QVariant();
        case LineRole:
            return finding ? finding->line : 0;
        default:
            return {};
    }
}

Qt::ItemFlags PageFindingsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The clean page's row is there to be read, not chosen.
    if (!findingAt(index.row())) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
