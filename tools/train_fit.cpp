// Ridge logistic regression and quantiles.
#include "tools/train_fit.h"

#include <algorithm>
#include <cmath>

// Fits linear models to weighted rows by Newton's method and reads quantiles from lists of values.
// FitLogistic and FitConditional both standardise the features, build a gradient and Hessian in
// standard units on each pass, and hand them to NewtonStep, which solves the system through
// SolveSpd. The result is turned back into raw feature units, so callers can apply the weights to
// rows as they stored them. Rows lie end to end in one array, so iDim has to be set before the
// first row goes in and must not change after.
void Samples::Add(const double* pdRow, double dY, double dW) {
  adX.insert(adX.end(), pdRow, pdRow + iDim);
  adY.push_back(dY);
  adW.push_back(dW);
}

// Factors A, then solves L y = b forwards and L^T x = y backwards, leaving x in b. Only the lower
// triangle of A is read, and L overwrites it. With A = [4 2; 2 5] and b = [8, 12], L holds 2, 1, 2
// and b goes through [4, 4] to [1, 2].
bool SolveSpd(std::vector<double>& A, std::vector<double>& b, std::size_t n) {
  // Cholesky A = L L^T, L stored in the lower triangle.
  for (std::size_t j = 0; j < n; ++j) {
    double d = A[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= A[j * n + k] * A[j * n + k];
    // The negated test also fails a NaN pivot. By then A may be partly overwritten, while b is
    // untouched.
    if (!(d > 0.0)) return false;
    d = std::sqrt(d);
    A[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      double s = A[i * n + j];
      for (std::size_t k = 0; k < j; ++k) s -= A[i * n + k] * A[j * n + k];
      A[i * n + j] = s / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double s = b[i];
    for (std::size_t k = 0; k < i; ++k) s -= A[i * n + k] * b[k];
    b[i] = s / A[i * n + i];
  }
  for (std::size_t ii = n; ii-- > 0;) {
    double s = b[ii];
    for (std::size_t k = ii + 1; k < n; ++k) s -= A[k * n + ii] * b[k];
    b[ii] = s / A[ii * n + ii];
  }
  return true;
}

namespace {

// Means and standard deviations of the features, weighted by the rows'
// weights or by 1 each; a constant feature gets sd 1 and is marked unused.
struct Standardised {
  std::vector<double> adMean, adSd;
  std::vector<bool> abUsed;
  double dWSum = 0.0;
  // Feature j of row r in standard units (0 for an unused feature).
  double Z(const Samples& s, std::size_t r, std::size_t j) const {
    return abUsed[j] ? (s.adX[r * s.iDim + j] - adMean[j]) / adSd[j] : 0.0;
  }
  // The fit on the raw features from the standardised weights pdBeta and
  // the standardised model's bias.
  void ToRaw(const double* pdBeta, double dBias, LinearFit& fit) const {
    fit.dBias = dBias;
    for (std::size_t j = 0; j < fit.adWeights.size(); ++j) {
      // Putting z = (x - mean) / sd into the logit gives the raw weight beta / sd and moves a
      // constant into the bias. For beta 2, sd 4 and mean 10 the weight is 0.5 and the bias falls
      // by 5.
      fit.adWeights[j] = abUsed[j] ? pdBeta[j] / adSd[j] : 0.0;
      fit.dBias -= fit.adWeights[j] * adMean[j];
    }
  }
};

Standardised Standardise(const Samples& s, bool bWeighted) {
  const std::size_t d = s.iDim, n = s.Rows();
  Standardised st;
  st.adMean.assign(d, 0.0);
  st.adSd.assign(d, 0.0);
  st.abUsed.assign(d, false);
  for (std::size_t r = 0; r < n; ++r) {
    const double w = bWeighted ? s.adW[r] : 1.0;
    st.dWSum += w;
    for (std::size_t j = 0; j < d; ++j) st.adMean[j] += w * s.adX[r * d + j];
  }
  // Leaves every feature marked unused, so Z returns 0 and never divides by the zero sds.
  if (st.dWSum <= 0.0) return st;
  for (double& m : st.adMean) m /= st.dWSum;
  for (std::size_t r = 0; r < n; ++r) {
    const double w = bWeighted ? s.adW[r] : 1.0;
    for (std::size_t j = 0; j < d; ++j) {
      double z = s.adX[r * d + j] - st.adMean[j];
      st.adSd[j] += w * z * z;
    }
  }
  for (std::size_t j = 0; j < d; ++j) {
    st.adSd[j] = std::sqrt(st.adSd[j] / st.dWSum);
    st.abUsed[j] = st.adSd[j] > 1e-9;
    if (!st.abUsed[j]) st.adSd[j] = 1.0;
  }
  return st;
}

}  // namespace

// On success g holds the step, which is added to beta even when it is small enough to end the
// iteration. When the solve fails, beta keeps the values of the previous pass and the callers
// build their result from those.
bool NewtonStep(std::vector<double>& H, std::vector<double>& g, std::vector<double>& beta,
                std::size_t n, double dTol) {
  if (!SolveSpd(H, g, n)) return false;
  double dStep = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    beta[j] += g[j];
    dStep = std::max(dStep, std::fabs(g[j]));
  }
  return dStep >= dTol;
}

LinearFit FitLogistic(const Samples& s, double dLambda, int iMaxIter) {
  const std::size_t d = s.iDim, n = s.Rows();
  LinearFit fit;
  fit.adWeights.assign(d, 0.0);
  if (n == 0) return fit;
  const Standardised st = Standardise(s, true);
  const double dWSum = st.dWSum;
  if (dWSum <= 0.0) return fit;
  double dYSum = 0.0;
  for (std::size_t r = 0; r < n; ++r) dYSum += s.adW[r] * s.adY[r];
  // Parameters: beta[0] bias, beta[1 + j] standardised weights.
  const std::size_t m = d + 1;
  std::vector<double> beta(m, 0.0);
  // The bias starts at the log-odds of the weighted share of positives, and the clamp keeps the
  // logarithm finite when all rows are of one class. A share of 0.2 starts it at log(0.25), about
  // -1.39.
  double p0 = std::clamp(dYSum / dWSum, 1e-6, 1.0 - 1e-6);
  beta[0] = std::log(p0 / (1.0 - p0));
  std::vector<double> z(m), H(m * m), g(m);
  for (int it = 0; it < iMaxIter; ++it) {
    std::fill(H.begin(), H.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (std::size_t r = 0; r < n; ++r) {
      z[0] = 1.0;
      for (std::size_t j = 0; j < d; ++j) z[j + 1] = st.Z(s, r, j);
      double eta = 0.0;
      for (std::size_t j = 0; j < m; ++j) eta += beta[j] * z[j];
      eta = std::clamp(eta, -30.0, 30.0);
      const double p = 1.0 / (1.0 + std::exp(-eta));
      const double w = s.adW[r];
      // The floor leaves a row of positive weight some curvature even when its p is almost 0 or 1.
      const double q = w * std::max(p * (1.0 - p), 1e-9);
      const double e = w * (s.adY[r] - p);
      for (std::size_t a = 0; a < m; ++a) {
        if (z[a] == 0.0) continue;
        g[a] += e * z[a];
        const double qa = q * z[a];
        for (std::size_t b = 0; b <= a; ++b) H[a * m + b] += qa * z[b];
      }
    }
    for (std::size_t a = 0; a < m; ++a)
      for (std::size_t b = a + 1; b < m; ++b) H[a * m + b] = H[b * m + a];
    for (std::size_t j = 1; j < m; ++j) {
      H[j * m + j] += dLambda;
      g[j] -= dLambda * beta[j];
      // An unused feature has a zero row in H. The extra 1 keeps its pivot positive even with
      // dLambda 0, and since its gradient is 0 its weight stays 0.
      if (!st.abUsed[j - 1]) H[j * m + j] += 1.0;
    }
    H[0] += 1e-9;
    if (!NewtonStep(H, g, beta, m, 1e-7)) break;
  }
  st.ToRaw(beta.data() + 1, beta[0], fit);
  return fit;
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  // Positions run from 0 to size - 1. For 10, 20, 40 and q 0.75 the position is 1.5, halfway
  // between 20 and 40, which gives 30.
  const double dPos = std::clamp(q, 0.0, 1.0) * static_cast<double>(v.size() - 1);
  const std::size_t i = static_cast<std::size_t>(dPos);
  if (i + 1 >= v.size()) return v.back();
  const double f = dPos - static_cast<double>(i);
  return v[i] * (1.0 - f) + v[i + 1] * f;
}

LinearFit FitConditional(const Samples& s, const std::vector<int>& aiGroup, double dLambda,
                         int iMaxIter) {
  const std::size_t d = s.iDim, n = s.Rows();
  LinearFit fit;
  fit.adWeights.assign(d, 0.0);
  if (n == 0) return fit;
  // Rows count equally for the means and sds; adW enters further down, on the false rows alone.
  const Standardised st = Standardise(s, false);
  std::vector<double> Z(n * d);
  for (std::size_t r = 0; r < n; ++r)
    for (std::size_t j = 0; j < d; ++j) Z[r * d + j] = st.Z(s, r, j);
  // Group boundaries.
  std::vector<std::pair<std::size_t, std::size_t>> vGroups;
  // A group's rows must be adjacent: the scan compares neighbours, so an id that comes back later
  // starts another group.
  for (std::size_t r = 0; r < n;) {
    std::size_t e = r;
    bool bTrue = false;
    while (e < n && aiGroup[e] == aiGroup[r]) bTrue = bTrue || s.adY[e] > 0.5, ++e;
    // In a group of one row both softmaxes are equal, so it would add nothing to g or H.
    if (bTrue && e - r > 1) vGroups.push_back({r, e});
    r = e;
  }
  std::vector<double> beta(d, 0.0), H(d * d), g(d), eta, p, xa(d), xt(d);
  for (int it = 0; it < iMaxIter; ++it) {
    std::fill(H.begin(), H.end(), 0.0);
    std::fill(g.begin(), g.end(), 0.0);
    for (const auto& [r0, r1] : vGroups) {
      const std::size_t m = r1 - r0;
      eta.assign(m, 0.0);
      double dMax = -1e300;
      for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t j = 0; j < d; ++j) eta[k] += beta[j] * Z[(r0 + k) * d + j];
        dMax = std::max(dMax, eta[k]);
      }
      // Two softmaxes: over all rows (p) and over the true rows (q).
      double sAll = 0, sTrue = 0;
      p.assign(m, 0.0);
      std::vector<double> q(m, 0.0);
      for (std::size_t k = 0; k < m; ++k) {
        // Subtracting the largest score keeps exp at 1 or below. The common factor cancels when p
        // and q are divided by their sums.
        p[k] = std::exp(eta[k] - dMax);
        if (s.adY[r0 + k] > 0.5) {
          q[k] = p[k], sTrue += p[k];
        } else {
          p[k] *= s.adW[r0 + k];  // a false row of weight w counts as w rows
        }
        sAll += p[k];
      }
      std::fill(xa.begin(), xa.end(), 0.0);
      std::fill(xt.begin(), xt.end(), 0.0);
      for (std::size_t k = 0; k < m; ++k) {
        p[k] /= sAll;
        q[k] /= sTrue;
        for (std::size_t j = 0; j < d; ++j) {
          xa[j] += p[k] * Z[(r0 + k) * d + j];
          xt[j] += q[k] * Z[(r0 + k) * d + j];
        }
      }
      // The gradient is the mean feature row of the true choices minus the mean over all rows, so
      // it vanishes once the two agree.
      for (std::size_t j = 0; j < d; ++j) g[j] += xt[j] - xa[j];
      // Hessian of log-sum-exp over all rows (the true-row term's curvature
      // is left out: a safe, positive semi-definite majoriser).
      for (std::size_t k = 0; k < m; ++k) {
        const double* z = &Z[(r0 + k) * d];
        for (std::size_t a = 0; a < d; ++a) {
          const double pa = p[k] * (z[a] - xa[a]);
          for (std::size_t b = 0; b <= a; ++b) H[a * d + b] += pa * (z[b] - xa[b]);
        }
      }
    }
    for (std::size_t a = 0; a < d; ++a)
      for (std::size_t b = a + 1; b < d; ++b) H[a * d + b] = H[b * d + a];
    for (std::size_t j = 0; j < d; ++j) {
      H[j * d + j] += dLambda + (st.abUsed[j] ? 0.0 : 1.0);
      g[j] -= dLambda * beta[j];
    }
    if (!NewtonStep(H, g, beta, d, 1e-7)) break;
  }
  // The means move into the bias here too. That shift is the same for every row and does not
  // change their order.
  st.ToRaw(beta.data(), 0.0, fit);
  return fit;
}
