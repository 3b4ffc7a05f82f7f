// Small numerical pieces of the trainer: ridge logistic regression and
// percentiles, deterministic (fixed summation order, no randomness).
#pragma once

#include <cstddef>
#include <vector>

// Samples as rows of iDim features.
struct Samples {
  std::size_t iDim = 0;
  std::vector<double> adX;   // row-major
  std::vector<double> adY;   // 0 or 1
  std::vector<double> adW;   // sample weight
  std::size_t Rows() const { return adY.size(); }
  void Add(const double* pdRow, double dY, double dW = 1.0);
};

struct LinearFit {
  std::vector<double> adWeights;  // on the raw features
  double dBias = 0.0;             // logit = dBias + sum w x
};

// Ridge logistic regression by Newton steps on standardised features;
// dLambda penalises the standardised weights (not the bias).
LinearFit FitLogistic(const Samples& s, double dLambda, int iMaxIter = 30);

// The q-quantile (0 ... 1) by linear interpolation; 0 for an empty set.
double Quantile(std::vector<double> v, double q);

// Solves A x = b for symmetric positive definite A (n x n, row-major) in place.
bool SolveSpd(std::vector<double>& A, std::vector<double>& b, std::size_t n);

// One Newton step of the n parameters beta with Hessian H and gradient g
// (both overwritten). False when the system cannot be solved or the largest
// change is below dTol: the iteration is over.
bool NewtonStep(std::vector<double>& H, std::vector<double>& g, std::vector<double>& beta,
                std::size_t n, double dTol);

// Conditional logit: rows come in groups (aiGroup, ascending runs); in each
// group exactly the rows with y = 1 are the right choices, and the weights
// make them score highest: maximises sum over groups of
// log(sum_true exp(s)) - log(sum_all exp(s)), ridge on standardised weights.
// Groups without a true row are ignored. The bias is 0 (it cancels).
LinearFit FitConditional(const Samples& s, const std::vector<int>& aiGroup, double dLambda,
                         int iMaxIter = 30);
