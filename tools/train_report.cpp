// HTML training report with inline SVG histograms.
#include "tools/train_report.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include "common/basics.h"
#include "exon/model_codes.h"

namespace {

// Builds the training report as one HTML page with its styles and SVG charts inline, then writes
// it to a path. ReportHtml assembles the page from top to bottom out of ReportData, using
// FigureRow for the accuracy table and Histogram for the score charts, with Num and Escape turning
// numbers and text into page content. PoolFolds stands apart from the page: it merges the results
// of the cross-validation folds into one set of figures of the kind a table row shows. WriteReport
// reports a failed write and throws.
std::string Num(double d, int iDigits = 3) {
  if (!std::isfinite(d)) return "-";
  char sz[48];
  std::snprintf(sz, sizeof sz, "%.*f", iDigits, d);
  return sz;
}

// Works in one pass from s into r, so the ampersands it writes are not escaped again. Single
// quotes stay as they are, so the result belongs in element text or in attributes within double
// quotes.
std::string Escape(const std::string& s) {
  std::string r;
  for (char ch : s) {
    switch (ch) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r += ch;
    }
  }
  return r;
}

// Two distributions as normalised step outlines over [lo, hi], and a
// vertical line at each threshold.
std::string Histogram(const std::string& strTitle, const std::vector<double>& vA,
                      const std::string& strA, const std::vector<double>& vB,
                      const std::string& strB, double lo, double hi,
                      const std::vector<std::pair<double, std::string>>& vMarks) {
  // Both samples are counted into the same bins, and everything below divides by hi - lo, so the
  // caller must pass hi greater than lo.
  constexpr int kBins = 50;
  // Picture size and left, top and bottom margins in pixels. With 10 more kept free on the right,
  // the plot covers x from 40 to 450 and y from 24 to 170.
  constexpr double W = 460, H = 200, L = 40, T = 24, B = 30;
  std::array<std::vector<double>, 2> h;
  // Starts just above zero so that Y can divide by it even when both samples are empty.
  double dMax = 1e-12;
  const std::array<const std::vector<double>*, 2> ap = {&vA, &vB};
  for (std::size_t s = 0; s < 2; ++s) {
    h[s].assign(kBins, 0.0);
    for (double d : *ap[s]) {
      // NaN and infinities have no bin, and converting them to int is undefined.
      if (!std::isfinite(d)) continue;
      // Over -0.5 to 1.0, a score of 0.25 lies halfway and goes to bin 25. A score equal to hi
      // gives 50, one past the end, which the clamp brings back to 49.
      int b = static_cast<int>((d - lo) / (hi - lo) * kBins);
      // Scores outside the range are counted in the first or last bin instead of being dropped, so
      // a tall end bin can stand for a long tail.
      b = std::clamp(b, 0, kBins - 1);
      h[s][static_cast<std::size_t>(b)] += 1.0;
    }
    // The divisor is the sample's full size, the number shown in the caption, and at least 1 so
    // that an empty sample draws a flat line.
    const double n = std::max<double>(1.0, static_cast<double>(ap[s]->size()));
    for (double& x : h[s]) {
      x /= n;
      // The maximum is taken over both samples, so the two curves share one vertical scale and
      // their heights can be compared.
      dMax = std::max(dMax, x);
    }
  }
  // Maps lo to x = 40 and hi to x = 450.
  auto X = [&](double v) { return L + (v - lo) / (hi - lo) * (W - L - 10); };
  // SVG's y grows downwards, so the share is turned over: 0 lies on the axis at 170 and the
  // tallest bin reaches 24.
  auto Y = [&](double f) { return T + (H - T - B) * (1.0 - f / dMax); };
  std::string s = "<figure><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Num(W, 0) +
                  "\" height=\"" + Num(H, 0) + "\" viewBox=\"0 0 " + Num(W, 0) + " " + Num(H, 0) +
                  "\" role=\"img\">";
  s += "<title>" + Escape(strTitle) + "</title>";
  s += "<text x=\"" + Num(L, 0) + "\" y=\"14\" font-size=\"13\" font-weight=\"bold\">" +
       Escape(strTitle) + "</text>";
  s += "<line x1=\"" + Num(L, 0) + "\" y1=\"" + Num(H - B, 1) + "\" x2=\"" + Num(W - 10, 0) +
       "\" y2=\"" + Num(H - B, 1) + "\" stroke=\"#444\"/>";
  // Five labels at equal steps, both ends included: 0.00, 0.25, 0.50, 0.75 and 1.00 for a range of
  // 0 to 1.
  for (int t = 0; t <= 4; ++t) {
    double v = lo + (hi - lo) * t / 4.0;
    s += "<text x=\"" + Num(X(v), 1) + "\" y=\"" + Num(H - B + 14, 1) +
         "\" font-size=\"10\" text-anchor=\"middle\">" + Num(v, 2) + "</text>";
  }
  // Index 0 is vA and 1 is vB, as in h. The caption repeats the two colours as its key, so a
  // change here must be made there too.
  const std::array<const char*, 2> aColour = {"#1b7837", "#b2182b"};
  for (std::size_t k = 0; k < 2; ++k) {
    std::string pts;
    for (int b = 0; b < kBins; ++b) {
      // Two points at the same height draw the top of a bin, and the next bin starts at the same
      // x, so the polyline itself draws the vertical step between them.
      double x0 = lo + (hi - lo) * b / kBins, x1 = lo + (hi - lo) * (b + 1) / kBins;
      double y = Y(h[k][static_cast<std::size_t>(b)]);
      pts += Num(X(x0), 1) + "," + Num(y, 1) + " " + Num(X(x1), 1) + "," + Num(y, 1) + " ";
    }
    s += "<polyline fill=\"none\" stroke-width=\"1.6\" stroke=\"" + std::string(aColour[k]) +
         "\" points=\"" + pts + "\"/>";
  }
  double dLabelY = T + 10;
  for (const auto& [v, name] : vMarks) {
    // Written as a negated test so that a NaN threshold is left out as well. A mark that is left
    // out takes no label line.
    if (!(v >= lo && v <= hi)) continue;
    // The first name stands at y = 34, the second at 45 and so on, in the order of vMarks.
    const double yText = dLabelY;
    dLabelY += 11;  // the next mark's name goes below, so close marks stay readable
    s += "<line x1=\"" + Num(X(v), 1) + "\" y1=\"" + Num(T, 0) + "\" x2=\"" + Num(X(v), 1) +
         "\" y2=\"" + Num(H - B, 1) + "\" stroke=\"#2166ac\" stroke-dasharray=\"4 3\"/>";
    s += "<text x=\"" + Num(X(v) + 3, 1) + "\" y=\"" + Num(yText, 0) +
         "\" font-size=\"10\" fill=\"#2166ac\">" + Escape(name) + "</text>";
  }
  s += "</svg><figcaption><span style=\"color:#1b7837\">&#9632; " + Escape(strA) + "</span> (" +
       std::to_string(vA.size()) + ") &nbsp; <span style=\"color:#b2182b\">&#9632; " +
       Escape(strB) + "</span> (" + std::to_string(vB.size()) +
       "); each curve is normalised to its own total.</figcaption></figure>\n";
  return s;
}

// An undefined figure (or none, when the run failed) shows as "-".
std::string Figure(const PredictorFigures& pf, const std::optional<double>& d) {
  return pf.bOk && d ? Num(*d) : std::string("-");
}

std::string FigureRow(const std::string& strName, const std::string& strN,
                      const PredictorFigures& pf) {
  // Multiplying by 100.0 first makes the division a floating-point one: 3 of 4 gives 75.0%. With
  // no known exons the share is undefined and shows as a dash.
  auto pct = [](int a, int b) { return b > 0 ? Num(100.0 * a / b, 1) + "%" : std::string("-"); };
  // The match counts and shares are printed even when pf.bOk is false; only Sn, PPV and CC turn
  // into dashes then. strN goes in unescaped, so callers pass digits or nothing.
  return "<tr><td>" + Escape(strName) + "</td><td>" + strN + "</td><td>" + Figure(pf, pf.dSn) +
         "</td><td>" + Figure(pf, pf.dPpv) + "</td><td>" + Figure(pf, pf.dCc) + "</td><td>" +
         std::to_string(pf.ms.iFirstComplete) + "/" + std::to_string(pf.ms.iKnownFirst) + " (" +
         pct(pf.ms.iFirstComplete, pf.ms.iKnownFirst) + ")</td><td>" +
         std::to_string(pf.ms.iInternalComplete) + "/" + std::to_string(pf.ms.iKnownInternal) +
         " (" + pct(pf.ms.iInternalComplete, pf.ms.iKnownInternal) + ")</td><td>" +
         std::to_string(pf.ms.iTerminalComplete) + "/" + std::to_string(pf.ms.iKnownTerminal) +
         " (" + pct(pf.ms.iTerminalComplete, pf.ms.iKnownTerminal) + ")</td><td>" +
         Num(100.0 * pf.ExactShare(), 1) + "%</td></tr>\n";
}

// The nine headings must stay in the order in which FigureRow writes its cells.
const char* kTableHead =
    "<tr><th>set</th><th>entries</th><th>Sn</th><th>PPV</th><th>CC</th><th>first exact</th>"
    "<th>internal exact</th><th>terminal exact</th><th>all exact</th></tr>\n";

}  // namespace

// Match and base counts are summed over the folds, while Sn, PPV and CC are plain means of the
// folds' own values, each fold weighing the same whatever its size. They are therefore not the
// figures that the summed counts would give.
PredictorFigures PoolFolds(const std::vector<FoldResult>& vFolds) {
  PredictorFigures p;
  // Without folds there is nothing to average, and the result counts as failed.
  p.bOk = !vFolds.empty();
  // A figure's mean is defined only when every fold has it.
  std::array<std::optional<double>, 3> ad = {0.0, 0.0, 0.0};
  for (const FoldResult& f : vFolds) {
    AddMatchStats(p.ms, f.pf.ms);
    p.lNoMatch += f.pf.lNoMatch;
    p.counts.lTP += f.pf.counts.lTP;
    p.counts.lFP += f.pf.counts.lFP;
    p.counts.lFN += f.pf.counts.lFN;
    p.counts.lTN += f.pf.counts.lTN;
    const std::array<const std::optional<double>*, 3> apd = {&f.pf.dSn, &f.pf.dPpv, &f.pf.dCc};
    for (std::size_t i = 0; i < 3; ++i) {
      // Each fold adds its share of the mean: two folds with 0.8 and 0.9 add 0.4 and 0.45 to give
      // 0.85. Once a fold lacks the figure the sum is reset, and since an empty sum fails this
      // test, later folds cannot revive it.
      if (ad[i] && *apd[i])
        *ad[i] += **apd[i] / static_cast<double>(vFolds.size());
      else
        ad[i].reset();
    }
    p.bOk = p.bOk && f.pf.bOk;
  }
  // One failed fold withholds all three means, though the summed counts stay in the result.
  if (p.bOk) p.dSn = ad[0], p.dPpv = ad[1], p.dCc = ad[2];
  return p;
}

std::string ReportHtml(const ReportData& rd) {
  const TrainedParams& tp = rd.tp;
  std::string s =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<title>PELTARI training report</title>\n<style>body{font-family:sans-serif;margin:2em;"
      "max-width:1000px}table{border-collapse:collapse;margin:1em 0}td,th{border:1px solid #bbb;"
      "padding:3px 8px;text-align:right}th{background:#eee}td:first-child{text-align:left}"
      "figure{display:inline-block;margin:0.5em}figcaption{font-size:12px}</style></head><body>\n";
  s += "<h1>PELTARI training report</h1>\n";
  s += "<p>Trained by peltari-train on <code>" + Escape(rd.strList) + "</code>: " +
       std::to_string(rd.sum.nEntries) + " entries used, " + std::to_string(rd.vSkipped.size()) +
       " skipped; " + std::to_string(rd.sum.nCandidates) +
       " candidates proposed by the search; training took " + Num(rd.sum.dSeconds, 1) +
       " s on one core.</p>\n";
  // The heading and list appear only when something was skipped; the number skipped is in the
  // paragraph above either way.
  if (!rd.vSkipped.empty()) {
    s += "<h2>Skipped entries</h2><ul>\n";
    for (const SkipNote& n : rd.vSkipped)
      s += "<li><code>" + Escape(n.strFile) + "</code>: " + Escape(n.strReason) + "</li>\n";
    s += "</ul>\n";
  }
  s += "<h2>Accuracy measured by the predictor</h2>\n";
  s += "<p>Base-level sensitivity, positive predictive value and correlation coefficient, and "
       "complete (exact) exon matches, as <code>peltari -v</code> reports them.</p>\n";
  s += "<table>" + std::string(kTableHead);
  for (const FoldResult& f : rd.vFolds)
    s += FigureRow("fold " + std::to_string(f.iFold) + " (held out)", std::to_string(f.nTest), f.pf);
  // The pooled row needs at least one fold, since rd.cvPooled has no meaning without a
  // cross-validation.
  if (!rd.vFolds.empty())
    s += FigureRow("cross-validation: mean Sn/PPV/CC, pooled matches", std::to_string(rd.sum.nEntries),
                   rd.cvPooled);
  // An empty strDev means that no separate set was scored. The entries cell stays blank in this
  // row.
  if (!rd.strDev.empty()) s += FigureRow("all-data parameters on " + rd.strDev, "", rd.dev);
  s += "</table>\n";
  // Shown only when neither kind of row was added, so that the table is not left empty without a
  // word.
  if (rd.vFolds.empty() && rd.strDev.empty())
    s += "<p>No cross-validation was run (option -c).</p>\n";
  s += "<p>On the training entries themselves (in-memory selection): CC " +
       Num(rd.sum.accTrain.dCc) + ", exact " + Num(100.0 * rd.sum.accTrain.ExactShare(), 1) +
       "%.</p>\n";

  s += "<h2>Discriminant scores of the search's candidates</h2>\n"
       "<p>Candidates that pass the signal, hexamer and distance tests; true = the annotated "
       "exon exactly, in its frame. The dashed line is the class's discriminant threshold "
       "(entry 0); internal exons above 0.6 are the strong ones the gene filter anchors on.</p>\n";
  // The order first, internal, terminal is also that of aThr and of the class index into avTrue
  // and avFalse.
  const std::array<const char*, 3> aClass = {"first exons", "internal exons", "terminal exons"};
  // Short names for the three threshold vectors. They are indexed without a bounds check here and
  // in aMarks, so each must hold the entries read.
  const std::vector<float>& F = tp.thr.pfFirstThr;
  const std::vector<float>& I = tp.thr.pfInternalThr;
  const std::vector<float>& T = tp.thr.pfTerminalThr;
  const std::array<float, 3> aThr = {F[kMeasureScore], I[kMeasureScore], T[kMeasureScore]};
  for (std::size_t c = 0; c < 3; ++c) {
    std::vector<std::pair<double, std::string>> marks = {{aThr[c], "threshold"}};
    // Only internal exons have this second mark. The value 0.6 also stands in the paragraph above,
    // so the two must be changed together.
    if (c == 1) marks.push_back({0.6, "strong"});
    // The range is fixed at 0 to 1 so that the three charts can be compared by eye; a score
    // outside it falls in an end bin.
    s += Histogram(std::string("Discriminant score, ") + aClass[c], rd.sum.scores.avTrue[c],
                   "true candidates", rd.sum.scores.avFalse[c], "false candidates", 0.0, 1.0,
                   marks);
  }
  s += "<h2>Signal scores</h2>\n<p>Annotated sites against every other GT, AG or ATG of the "
       "training entries; dashed: the signal thresholds.</p>\n";
  // Donor, acceptor, start codon is also the order of aMarks, avRealScore and avDecoyScore, which
  // the loop below indexes with k.
  const std::array<const char*, 3> aSig = {"donor (GT)", "acceptor (AG)", "start codon (ATG)"};
  // Each site kind is marked with the threshold of every exon class that uses it.
  // kMeasureStartSignal is the signal at an exon's upstream end, so it is the start codon for
  // first exons but the acceptor for internal and terminal ones, which is why it appears under two
  // kinds.
  const std::array<std::vector<std::pair<double, std::string>>, 3> aMarks = {
      std::vector<std::pair<double, std::string>>{{F[kMeasureDonorSignal], "first"},
                                                  {I[kMeasureDonorSignal], "internal"}},
      std::vector<std::pair<double, std::string>>{{I[kMeasureStartSignal], "internal"},
                                                  {T[kMeasureStartSignal], "terminal"}},
      std::vector<std::pair<double, std::string>>{{F[kMeasureStartSignal], "first"}}};
  for (std::size_t k = 0; k < 3; ++k) {
    // Real and other sites are drawn over the same range for all three kinds. Scores below -0.5
    // pile up in the first bin.
    double lo = -0.5, hi = 1.0;
    s += Histogram(std::string("Signal score, ") + aSig[k], rd.sum.avRealScore[k], "real sites",
                   rd.sum.avDecoyScore[k], "other sites", lo, hi, aMarks[k]);
  }
  s += "<h2>Thresholds</h2>\n<table><tr><th>entry</th>";
  // Entries 0 to 13, the span of the internal exons' vector; a shorter vector gets blank cells so
  // that the columns stay aligned.
  for (int i = 0; i < 14; ++i) s += "<th>" + std::to_string(i) + "</th>";
  s += "</tr>\n";
  const std::array<std::pair<const char*, const std::vector<float>*>, 3> aVec = {
      std::pair<const char*, const std::vector<float>*>{"[fFThr]", &tp.thr.pfFirstThr},
      {"[fIThr]", &tp.thr.pfInternalThr},
      {"[fTThr]", &tp.thr.pfTerminalThr}};
  for (const auto& [name, pv] : aVec) {
    s += "<tr><td>" + std::string(name) + "</td>";
    for (std::size_t i = 0; i < 14; ++i)
      s += "<td>" + (i < pv->size() ? Num((*pv)[i], 3) : std::string("")) + "</td>";
    s += "</tr>\n";
  }
  s += "</table>\n</body></html>\n";
  return s;
}

void WriteReport(const ReportData& rd, const std::string& strPath, std::ostream& err) {
  std::ofstream ofs(strPath, std::ios::out | std::ios::binary | std::ios::trunc);
  // A stream that failed to open ignores this write and keeps its failed state, so the single test
  // below covers opening, writing and closing.
  ofs << ReportHtml(rd);
  ofs.flush();
  // Taken after the flush, so that errors in writing out the buffer are seen, and combined below
  // with the result of the close.
  bool bOk = static_cast<bool>(ofs);
  ofs.close();
  if (!bOk || ofs.fail()) {
    err << "peltari-train: cannot write " << strPath << "\n";
    throw Fatal{1};
  }
}
