#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests need, when any is missing.
# Idempotent and quiet when everything is there.
set -euo pipefail

# clang and libclang-rt-14-dev: the fuzz targets (libFuzzer); llvm: llvm-symbolizer, which names
# the functions in sanitizer and fuzzer reports; libtsan2: GCC's ThreadSanitizer runtime (make tsan);
# openimageio-tools: oiiotool, which makes the images of the examples and of make tsan;
# opencolorio-tools: ocioconvert, which the tests of colour spaces and baked LUTs check against;
# libyaml-cpp-dev: the files a colour config names are found in its YAML, with OpenColorIO's parser;
# libcli11-dev: the command line's parser (header only); nlohmann-json3-dev: the tests read
# tintrix params --json with it; slurm-wlm and munge: the one-machine cluster that tests tintrix
# submit; python3-dev, python3-numpy, python3-pytest and pybind11-dev: the Python module and its tests;
# python3-venv and python3-pip: the test that installs the wheel into a fresh environment;
# libcpp-httplib-dev, zlib1g-dev: the server of tintrix edit and its preview PNGs (nlohmann-json3-dev
# also carries its messages); chromium, nodejs and npm: the browser tests (Playwright comes from npm,
# into the build folder, when the tests run); blender: the add-on's tests (Debian's Blender runs the
# system Python the module is built for) and patchelf, which gives the add-on's and the wheel's
# copies of our libraries a run path of their own folder; xvfb and xauth: a window for the test of
# the add-on's panel (a headless Blender draws no panel).
packages=(g++ make cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libopenimageio-dev libimath-dev openimageio-tools clang libclang-rt-14-dev llvm libtsan2
          libopencolorio-dev opencolorio-tools libyaml-cpp-dev libcli11-dev nlohmann-json3-dev slurm-wlm munge
          python3 python3-dev python3-numpy python3-pytest pybind11-dev python3-venv python3-pip
          libcpp-httplib-dev zlib1g-dev chromium nodejs npm blender patchelf xvfb xauth)

missing=()
for p in "${packages[@]}"; do
  # A Node.js from elsewhere (NodeSource's bundles npm) serves as well as Debian's.
  if [[ "$p" == nodejs || "$p" == npm ]] && command -v "${p/nodejs/node}" >/dev/null 2>&1; then continue; fi
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "deps: installing ${missing[*]}" >&2
if [[ $(id -u) -eq 0 ]]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
else
  echo "deps: these packages are missing and I cannot install them (not root, no sudo): ${missing[*]}" >&2
  echo "deps: install them with: apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
