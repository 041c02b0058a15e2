/*
 * Counts received traffic in a fixed table of 25 records keyed by number, copied from a constant
 * template on every reset. Count and CountOf find a record by a linear search of its key. Text
 * sums the counts and lists only the non-zero records, in table order, after a totals line.
 */
#include "Slatix/collab/board/traffic_stats.h"

#include <algorithm>

namespace slatix {

namespace {
// Every key in the template is distinct, so each search finds at most one record. The table's
// order is the order of Text's lines.
constexpr std::array<TrafficStats::Record, TrafficStats::kRecords> kTemplate{{
    {17, u"清屏", 0},          {18, u"电子教棒", 0}, {19, u"滚动条", 0},    {20, u"擦除", 0},
    {27, u"全屏", 0},          {37, u"填充", 0},     {46, u"切换页", 0},    {57, u"删除页", 0},
    {98, u"新建页", 0},        {257, u"铅笔", 0},    {258, u"毛笔", 0},     {259, u"水彩笔", 0},
    {260, u"直线", 0},         {261, u"三角形", 0},  {262, u"圆形", 0},     {263, u"四边形", 0},
    {264, u"多边形", 0},       {265, u"文字", 0},    {266, u"图片", 0},     {267, u"资源图片", 0},
    {271, u"改变大小", 0},     {272, u"变形", 0},    {279, u"固定旋转", 0}, {280, u"接收图片成功", 0},
    {281, u"接收图片失败", 0},
}};

// The digits come from std::to_string as ASCII, so widening them byte by byte gives the same
// number in UTF-16.
std::u16string number(long long v)
{
    const std::string s = std::to_string(v);
    return {s.begin(), s.end()};
}
}  // namespace

void TrafficStats::Reset() { m_records = kTemplate; }

// An unknown key counts nothing and returns false.
bool TrafficStats::Count(int key)
{
    const auto it = std::find_if(m_records.begin(), m_records.end(), [key](const Record& r) { return r.key == key; });
    if (it == m_records.end()) return false;
    ++it->count;
    return true;
}

int TrafficStats::CountOf(int key) const
{
    for (const Record& r : m_records) {
        if (r.key == key) return r.count;
    }
    return 0;
}

// Total sums only the records, not the three arguments. For example, key 257 with count 3 and key
// 260 with count 1 give Total:4, then a line ending in [257]:3 followed by the line for 260.
std::u16string TrafficStats::Text(int synchronous, int deferred, int entities) const
{
    std::u16string lines;
    long long total = 0;
    for (const Record& r : m_records) {
        if (r.count <= 0) continue;
        lines += r.label;
        lines += u"[" + number(r.key) + u"]:" + number(r.count) + u"\r\n";
        total += r.count;
    }
    return u"Total:" + number(total) + u", Synchronous:" + number(synchronous) + u", CmdList:" + number(deferred) +
           u", AllEntityCnt:" + number(entities) + u"\r\n" + lines;
}

}  // namespace slatix
