#!/usr/bin/env bash
# Writes an ontology of N classes in OWL functional syntax to standard output,
# for trying the tool at scale:
#   tests/cli/generate_ontology.sh 10000 > /tmp/large.ofn
#   bin/marvolt classify /tmp/large.ofn
#   tests/cli/generate_ontology.sh 1000 1000000 > /tmp/offers.ofn   # 10^6 individuals
#   bin/marvolt match /tmp/offers.ofn --request ind0 --top 10 --threads 0
# A told hierarchy of branching 10; every tenth class with an at-least and a
# universal restriction, a definition by an at-most restriction, and a
# disjointness with its sibling; M individuals (default N/10) with a class
# and a number.
set -euo pipefail
n=${1:?usage: generate_ontology.sh N [M]}
m=${2:-$((n / 10))}
echo 'Prefix(:=<http://velqor.com/marvolt/tests/generated#>)'
echo 'Ontology(<http://velqor.com/marvolt/tests/generated>'
for r in 0 1 2 3 4; do echo "Declaration(ObjectProperty(:r$r))"; done
for ((i = 0; i < n; i++)); do
  echo "Declaration(Class(:C$i))"
  ((i > 0)) && echo "SubClassOf(:C$i :C$(((i - 1) / 10)))"
  ((i % 10 == 3)) && echo "SubClassOf(:C$i ObjectMinCardinality($((i % 7 + 1)) :r$((i % 5))))"
  ((i % 10 == 5)) && echo "SubClassOf(:C$i ObjectAllValuesFrom(:r$((i % 5)) :C$((i / 3))))"
  ((i % 10 == 7 && i > 20)) &&
    echo "EquivalentClasses(:C$i ObjectIntersectionOf(:C$(((i - 1) / 10)) ObjectMaxCardinality($((i % 4 + 2)) :r$((i % 5)))))"
  ((i % 10 == 9)) && echo "DisjointClasses(:C$i :C$((i - 1)))"
done
for ((i = 0; i < m; i++)); do
  echo "ClassAssertion(:C$((i * 7 % n)) :ind$i)"
  echo "ClassAssertion(ObjectMinCardinality($((i % 5 + 1)) :r$((i % 5))) :ind$i)"
done
echo ')'
