<?php
// "1" when the sub-folder exists, else "0".
require __DIR__ . '/common.php';
$folder = current_folder();
$name = $_GET['dirname'] ?? null;
reply([valid_name($name) && !is_link($folder . '/' . $name) && is_dir($folder . '/' . $name)
    ? '1' : '0']);
